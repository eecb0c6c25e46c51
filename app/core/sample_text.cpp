// Placeholder until the tokenizer lands.
#include "sample_text.h"
#include "errors.h"
namespace tornel {
Tokenizer::Tokenizer(ByteSource& source) : source_(source) {}
void Tokenizer::Next() {}
long double ConvertNumber(std::string_view) { return 0; }
float RoundToSingle(long double v) { return static_cast<float>(v); }
} // namespace tornel
