// The Python module `tornel`: the calculator's transforms, its text run and
// its number format over numpy arrays and str. A thin layer over the core,
// like the window: it checks the arguments, moves numbers between numpy's
// arrays and the core's blocks, and turns the core's errors into Python
// exceptions. The work runs without the GIL.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <cmath>
#include <complex>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "asm_fft.h"
#include "asm_path.h"
#include "block_transform.h"
#include "byte_source.h"
#include "errors.h"
#include "parallel_run.h"
#include "sample_line.h"
#include "sample_text.h"
#include "sim_factors.h"
#include "sim_fft.h"
#include "spectrum.h"
#include "transform_run.h"

namespace py = pybind11;

namespace {

// ---------------------------------------------------------------- arguments

std::string TypeName(const py::handle& object)
{
    return py::str(py::type::handle_of(object).attr("__name__"));
}

std::string Repr(const py::handle& object) { return py::repr(object); }

// numpy, imported once; kept for the life of the process.
py::handle Numpy()
{
    // release() gives up ownership, so the reference taken here is never dropped. A static
    // py::object would instead run its destructor at process exit, when the interpreter may
    // already be gone; a py::handle has no reference counting to do.
    static const py::handle numpy = py::module_::import("numpy").release();
    return numpy;
}

// np.asarray(x) at C speed; numpy's own error when x is no array.
py::array AsArray(const py::handle& x)
{
    // With no dtype, no depth limits and no flags, an object that is already an ndarray comes back
    // as itself with a new reference and nothing is copied. The result may therefore share the
    // caller's memory, with any strides and byte layout; Contiguous and the conversions below deal
    // with that.
    PyObject* array = py::detail::npy_api::get().PyArray_FromAny_(x.ptr(), nullptr, 0, 0, 0, nullptr);
    if (!array)
        throw py::error_already_set();
    // The C call returned a new reference, so it is stolen; borrowing it would leak one array per
    // call.
    return py::reinterpret_steal<py::array>(array);
}

// True for the double-precision engine.
bool ParseEngine(const py::object& engine)
{
    if (py::isinstance<py::str>(engine)) {
        // The cast is reached for a str only; an object of another type falls through to the same
        // ValueError as an unknown name.
        const std::string name = engine.cast<std::string>();
        if (name == "single" || name == "double")
            return name == "double";
    }
    throw py::value_error("engine must be 'single' or 'double', not " + Repr(engine));
}

// An integer argument; values beyond 64 bits read as the nearest end.
long long ParseInteger(const py::object& value, const char* name)
{
    // A Python bool is a subclass of int and would pass the index test, so True would count as 1;
    // it is refused first. PyIndex_Check accepts whatever has __index__, such as numpy integers,
    // and turns away floats, even whole ones like 4.0.
    if (py::isinstance<py::bool_>(value) || !PyIndex_Check(value.ptr()))
        throw py::type_error(std::string(name) + " must be an integer, not " + TypeName(value));
    int overflow = 0;
    // On overflow this call returns -1 and raises nothing, so the flag has to be looked at before
    // the value. The substituted end, LLONG_MAX or LLONG_MIN, lies outside the ranges the callers
    // accept, so a huge integer ends in their range message.
    const long long integer = PyLong_AsLongLongAndOverflow(py::int_(value).ptr(), &overflow);
    return overflow > 0 ? LLONG_MAX : overflow < 0 ? LLONG_MIN : integer;
}

// A block size the chosen engine takes.
int ParseSize(const py::object& size, bool fft64)
{
    const long long value = ParseInteger(size, "size");
    tornel::RunOptions options;
    options.fft64 = fft64;
    // The range is tested before narrowing to int. Without that, 4294967300 (2^32 + 4) could wrap
    // to 4 and pass as a proper block size. Values that do not fit become 0, which lies outside
    // both ranges named in the message below.
    options.blockSize = value > 0 && value <= (1 << 30) ? static_cast<int>(value) : 0;
    try {
        tornel::CheckBlockSize(options);
    } catch (const std::invalid_argument&) {
        // The message shows the caller's own object, not options.blockSize, which may have been
        // replaced by 0 above.
        throw py::value_error(
            "size must be " +
            std::string(fft64 ? "from 1 to 1048576 for the double-precision engine"
                              : "a power of two from 2 to 16384 for the single-precision engine") +
            ", not " + Repr(size));
    }
    // The size must have passed CheckBlockSize before it is factorized. The test looks at the
    // first factor alone, so it depends on SimFactorize putting the largest one there: 2062 = 2 *
    // 1031 is refused because of 1031, while 1021 itself is accepted.
    if (fft64 && SimFactorize(options.blockSize).Factor[0] > cMaxPrimeFactor)
        throw py::value_error("size " + std::to_string(value) +
                              " has a prime factor above 1021, the largest the double-precision "
                              "engine takes");
    return options.blockSize;
}

// ------------------------------------------------------------------ samples

// The samples of transform's x, contiguous, in one of the floating types:
// Re of sample i at re[i * step], Im at im[i * step].
struct Samples {
    // re and im below are bare pointers into these arrays, so a Samples has to outlive every use
    // of them. Interleaved complex input sets reOwner alone, and both pointers then lead into that
    // one array.
    py::array reOwner, imOwner;  // keep the memory alive
    char type = 'd';             // 'f' float, 'd' double, 'g' long double
    const void* re = nullptr;
    const void* im = nullptr;
    // Counted in elements of the type above, not in bytes: 1 when the parts lie in separate
    // arrays, 2 when Re and Im alternate in a complex array.
    size_t step = 1;
    // The shape of the samples, without the axis of three that numbered input has. The last entry
    // is the number of samples per row; ArraySamples refuses input with no axis, so back() exists.
    std::vector<py::ssize_t> shape;
};

char KindOf(const py::array& a) { return a.dtype().kind(); }

// Accepts numpy's kinds for bool, signed, unsigned and floating. Strings, dates and object arrays
// are left out, and so are lists whose integers are too large for numpy's integer types, since
// these become object arrays.
bool IsReal(const py::array& a)
{
    const char kind = KindOf(a);
    return kind == 'b' || kind == 'i' || kind == 'u' || kind == 'f';
}

// The type code of a floating element size, or 0.
char FloatType(size_t bytes)
{
    // The order of the tests matters on platforms where long double is as wide as double: 8 bytes
    // then give 'd'. A half-precision element of 2 bytes gives 0, which makes ExactFloating
    // convert it and ArraySamples refuse a complex type built on it.
    return bytes == sizeof(float) ? 'f' : bytes == sizeof(double) ? 'd' : bytes == sizeof(long double) ? 'g' : 0;
}

// A real array as float, double or long double, converted exactly: integers
// and other floating types become long double.
py::array ExactFloating(const py::array& a)
{
    if (KindOf(a) == 'f' && FloatType(a.itemsize()))
        return a;
    return a.attr("astype")(Numpy().attr("longdouble"));
}

// Returns the array itself when it is already in C order and copies otherwise. The loops over
// samples step through memory linearly, so a transposed array or a slice with strides has to pass
// through here before its data pointer is taken.
py::array Contiguous(const py::array& a)
{
    if (a.flags() & py::array::c_style)
        return a;
    return Numpy().attr("ascontiguousarray")(a);
}

// Brings two real arrays to one common type and C order, so that a single type code and step
// describe both. Shapes must be equal, with no broadcasting. The text in `what` names the pair in
// error messages, since the callers pass tuple parts, columns of a numbered array or a plain real
// array.
Samples PairSamples(const py::object& reObject, const py::object& imObject, const char* what)
{
    py::array re = AsArray(reObject);
    py::array im = AsArray(imObject);
    // The dtype reported is that of the offending part: im's when re is real, otherwise re's.
    if (!IsReal(re) || !IsReal(im))
        throw py::type_error(std::string(what) + " must be real, not " +
                             std::string(py::str(py::dtype(IsReal(re) ? im.dtype() : re.dtype()))));
    if (re.ndim() == 0)
        throw py::value_error("x must have at least one axis of samples");
    if (!re.attr("shape").equal(im.attr("shape")))
        throw py::value_error(std::string(what) + " must have the same shape, not " +
                              Repr(re.attr("shape")) + " and " + Repr(im.attr("shape")));
    // This must come before result_type. Numpy promotes int64 with float64 to float64, which would
    // round an integer such as 2^53 + 1 before the rounding to single and so round it twice. As
    // long double, the integer part makes the common type long double.
    re = ExactFloating(re);
    im = ExactFloating(im);
    // The wider of the two holds both exactly.
    const py::object common = Numpy().attr("result_type")(re, im);
    Samples s;
    // astype keeps the memory order of its source by default, so a Fortran-ordered array is still
    // not in C order after it; Contiguous has to come last. The data pointers are taken only after
    // that, from the arrays the struct owns.
    s.reOwner = Contiguous(re.attr("astype")(common));
    s.imOwner = Contiguous(im.attr("astype")(common));
    s.type = FloatType(s.reOwner.itemsize());
    s.re = s.reOwner.data();
    s.im = s.imOwner.data();
    s.shape.assign(s.reOwner.shape(), s.reOwner.shape() + s.reOwner.ndim());
    return s;
}

Samples ArraySamples(const py::object& x, bool numbered)
{
    // Only a tuple of exactly two is read as (re, im). A list [a, b] goes through AsArray and
    // means two rows of samples, as does a tuple when numbered is set, where each row must hold
    // triples.
    if (py::isinstance<py::tuple>(x) && py::len(x) == 2 && !numbered)
        return PairSamples(x[py::int_(0)], x[py::int_(1)], "the real and imaginary parts of x");
    py::array a = AsArray(x);
    if (numbered) {
        if (!IsReal(a))
            throw py::type_error("with numbered=True, x must be a real array of (k, re, im) rows, not " +
                                 std::string(py::str(py::dtype(a.dtype()))));
        // The dimension test comes first because shape(ndim - 1) has no meaning for an array
        // without axes. Two axes are the least possible: one of samples and one of the three
        // numbers, which the indexing below removes.
        if (a.ndim() < 2 || a.shape(a.ndim() - 1) != 3)
            throw py::value_error("with numbered=True, x must hold three numbers k, re, im per sample "
                                  "along its last axis, not shape " + Repr(a.attr("shape")));
        // The sample numbers are read and discarded, as the run does.
        const py::object all = py::reinterpret_borrow<py::object>(Py_Ellipsis);
        // These are a[..., 1] and a[..., 2]: shape (rows, length, 3) becomes (rows, length) for
        // each part. They are views with a stride of three elements, which PairSamples turns into
        // compact arrays.
        return PairSamples(a[py::make_tuple(all, 1)], a[py::make_tuple(all, 2)],
                           "the numbers of x");
    }
    if (IsReal(a))
        return PairSamples(a, Numpy().attr("zeros_like")(a), "x");
    // A complex element is two floats of half its size, so the half has to be one of the known
    // floating types.
    if (KindOf(a) != 'c' || !FloatType(a.itemsize() / 2))
        throw py::type_error("x must hold real or complex numbers, not " +
                             std::string(py::str(py::dtype(a.dtype()))));
    Samples s;
    if (a.ndim() == 0)
        throw py::value_error("x must have at least one axis of samples");
    // Complex input keeps its own type and is not split: the pointers may lead straight into the
    // caller's array when that is already in C order.
    s.reOwner = Contiguous(a);
    s.type = FloatType(s.reOwner.itemsize() / 2);
    const char* data = static_cast<const char*>(s.reOwner.data());
    s.re = data;
    // Within an element Re comes first and Im directly after it, so im starts half an element
    // later. The sum is done on a char pointer because itemsize counts bytes: for complex128 the
    // offset is 16 / 2 = 8.
    s.im = data + s.reOwner.itemsize() / 2;
    s.step = 2;
    s.shape.assign(s.reOwner.shape(), s.reOwner.shape() + s.reOwner.ndim());
    return s;
}

// Raised without the GIL for a NaN among the samples.
struct NanSample {};

// A sample rounded to the nearest float, ties to even, as the calculator
// rounds every number it reads. The sample is exact in its type (integers
// came as long double), so one conversion rounds its value once, the same
// on every architecture whatever long double is there; a magnitude from
// 2^128 - 2^103 on becomes infinite exactly where the calculator raises the
// overflow.
template <typename T>
float ToSingle(T v)
{
    // NaN has to be sorted out before the finiteness test below, which it would also fail and so
    // be reported as an overflow. A plain C++ struct is thrown because no Python exception may be
    // created without the GIL; Transform translates it.
    if (std::isnan(v))
        throw NanSample{};
    const float single = static_cast<float>(v);
    // An infinity already present in the input ends here too, with the same error as a finite
    // value that is too large, such as 1e39.
    if (!std::isfinite(single))
        tornel::ThrowFloatOverflow();
    return single;
}

// Samples [first, first + count) rounded to single precision, as the
// calculator rounds every number it reads.
template <typename T>
void RoundSamples(const Samples& s, size_t first, size_t count, TAsmComplex* out)
{
    // The cast must agree with s.type, which the overload below ensures by its switch. The offset
    // is in elements of T: with interleaved parts, sample 5 starts at element 10.
    const T* re = static_cast<const T*>(s.re) + first * s.step;
    const T* im = static_cast<const T*>(s.im) + first * s.step;
    for (size_t i = 0; i < count; ++i)
        out[i] = TAsmComplex{ToSingle(re[i * s.step]), ToSingle(im[i * s.step])};
}

void RoundSamples(const Samples& s, size_t first, size_t count, TAsmComplex* out)
{
    // Turns the run-time type code into a template argument once per block instead of once per
    // sample. The default branch stands for 'g'.
    switch (s.type) {
    case 'f': RoundSamples<float>(s, first, count, out); break;
    case 'd': RoundSamples<double>(s, first, count, out); break;
    default: RoundSamples<long double>(s, first, count, out); break;
    }
}

// Runs the transform over rows of `length` samples, writing each row's
// complete blocks to out (complex64 or complex128 as the engine gives).
void TransformRows(const tornel::RunOptions& options, const Samples& s, size_t rows, size_t length,
                   void* out)
{
    const size_t n = static_cast<size_t>(options.blockSize);
    // Integer division drops the incomplete block at the end of each row; a row shorter than one
    // block gives none.
    const size_t blocks = length / n;
    const size_t valueBytes = options.fft64 ? sizeof(TSimComplex) : sizeof(TAsmComplex);
    // One transformer serves all rows and blocks, so its set-up is done once per call. Its result
    // is copied out before the next Transform, so nothing here depends on how long the pointers
    // from Numbers remain valid.
    tornel::BlockTransformer transformer(options);
    std::vector<TAsmComplex> block(n);
    char* target = static_cast<char*>(out);
    for (size_t r = 0; r < rows; ++r) {
        for (size_t b = 0; b < blocks; ++b) {
            // Input rows start at multiples of the full length, while the output is packed. With
            // length 10 and n = 4, row 1 is read from sample 10 but written from value 8; samples
            // 8 and 9 of row 0 are passed over.
            RoundSamples(s, r * length + b * n, n, block.data());
            transformer.Transform(block.data());
            const tornel::BlockNumbers numbers = transformer.Numbers(0, block.data());
            const void* result = options.fft64 ? static_cast<const void*>(numbers.doubleResult)
                                               : static_cast<const void*>(numbers.singleResult);
            // The bytes are copied as they are, so the structs of the engines must have the layout
            // of numpy's complex64 and complex128: Re then Im, without padding. The dtype
            // Transform chooses for the result has to follow fft64 in the same way.
            std::memcpy(target, result, n * valueBytes);
            target += n * valueBytes;
        }
    }
}

// Does everything that needs Python first (checking arguments, converting samples, allocating the
// result), then computes on raw pointers without the GIL. The engine is parsed before the size,
// because it decides which sizes are allowed.
py::array Transform(const py::object& x, const py::object& sizeObject, bool inverse,
                    const py::object& engine, bool reorder, bool numbered)
{
    tornel::RunOptions options;
    options.fft64 = ParseEngine(engine);
    options.blockSize = ParseSize(sizeObject, options.fft64);
    options.inverse = inverse;
    options.reorderFft = options.reorderIfft = reorder;
    const Samples samples = ArraySamples(x, numbered);
    const size_t length = static_cast<size_t>(samples.shape.back());
    // The leading axes are flattened into rows: shape (2, 3, 8) gives 6 rows of 8. A
    // one-dimensional x is one row, and an empty leading axis makes the product 0, so that nothing
    // is computed.
    size_t rows = 1;
    for (size_t i = 0; i + 1 < samples.shape.size(); ++i)
        rows *= static_cast<size_t>(samples.shape[i]);
    std::vector<py::ssize_t> shape = samples.shape;
    // Rounds the last axis down to whole blocks: 10 / 4 * 4 = 8. This must match the count in
    // TransformRows, which writes into the array without checking bounds. The new array is in C
    // order, the order in which rows are written.
    shape.back() = static_cast<py::ssize_t>(length / options.blockSize * options.blockSize);
    py::array result = options.fft64 ? py::array(py::dtype::of<std::complex<double>>(), shape)
                                     : py::array(py::dtype::of<std::complex<float>>(), shape);
    // The pointer is fetched while the GIL is still held, since this call looks into the Python
    // array object.
    void* out = result.mutable_data();
    try {
        // The guard sits inside the try block on purpose. When an exception leaves the block, its
        // destructor takes the GIL back during unwinding, before a handler runs, and the handlers
        // below create Python exceptions.
        py::gil_scoped_release release;
        TransformRows(options, samples, rows, length, out);
    } catch (const NanSample&) {
        throw py::value_error("x holds NaN, which is no number the calculator reads");
    } catch (const tornel::EOverflow& error) {
        // A sample beyond the single-precision range or a result beyond the
        // engine's.
        PyErr_SetString(PyExc_OverflowError, tornel::DisplayMessage(error.what()).c_str());
        throw py::error_already_set();
    }
    return result;
}

// ----------------------------------------------------------------- text run

class StringSink : public tornel::OutputSink {
public:
    // Collects the blocks as they arrive. What was appended before an error stays in place, and
    // RunText hands it on as the error's output.
    void AppendBlock(std::string_view text) override { text_.append(text); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Set once while the module is initialised, before Python can call RunText. It holds a reference
// of its own that is not released, so the type survives even if someone deletes the module
// attribute.
PyObject* RunErrorType = nullptr;

// Builds the exception object first, because the attributes belong to the instance and not to the
// type. Needs the GIL, so RunText calls it after its block without the GIL has ended.
[[noreturn]] void RaiseRunError(const std::string& message, const std::string& output,
                                std::optional<int> line)
{
    py::object error = py::reinterpret_borrow<py::object>(RunErrorType)(message);
    error.attr("output") = py::str(output);
    error.attr("line") = line ? py::object(py::int_(*line)) : py::none();
    PyErr_SetObject(RunErrorType, error.ptr());
    throw py::error_already_set();
}

// The bytes of text: a str in UTF-8, as tornel-cli reads a UTF-8 file; bytes
// as they are.
std::string TextBytes(const py::object& text)
{
    // The test for bytes comes first and copies them without any decoding, so input that is not
    // valid UTF-8 can still be run.
    if (py::isinstance<py::bytes>(text))
        return text.cast<std::string>();
    if (!py::isinstance<py::str>(text))
        throw py::type_error("text must be str or bytes, not " + TypeName(text));
    Py_ssize_t size = 0;
    // The buffer belongs to the str object, which is why the text is copied into a std::string.
    // The explicit size keeps any NUL characters inside the text.
    const char* utf8 = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
    if (!utf8)
        throw py::error_already_set();  // a lone surrogate: UnicodeEncodeError
    return std::string(utf8, static_cast<size_t>(size));
}

py::str RunText(const py::object& text, const py::object& sizeObject, bool inverse,
                const py::object& engine, bool reorderFft, bool reorderIfft, bool numbered,
                bool decimalComma)
{
    tornel::RunOptions options;
    options.fft64 = ParseEngine(engine);
    options.blockSize = ParseSize(sizeObject, options.fft64);
    options.inverse = inverse;
    options.reorderFft = reorderFft;
    options.reorderIfft = reorderIfft;
    options.numbering = numbered;
    options.decimalComma = decimalComma;
    // A copy of the text owned by this call, so the run can read it without the GIL and without
    // touching a Python object.
    const std::string bytes = TextBytes(text);
    StringSink sink;
    std::string message;
    std::optional<int> line;
    {
        // Errors leave this block as a plain string and an optional line number, since no Python
        // object may be made before the guard is gone. An empty message afterwards means that the
        // run succeeded.
        py::gil_scoped_release release;
        try {
            tornel::StringSource source(bytes);
            tornel::ParallelSettings settings;
            settings.jobs = tornel::AvailableProcessors();
            tornel::RunTransformParallel(options, source, sink, settings);
        } catch (const tornel::EParserError& error) {
            message = tornel::DisplayMessage(error.what());
            line = error.line();
        } catch (const tornel::Exception& error) {
            message = tornel::DisplayMessage(error.what());
        }
    }
    if (!message.empty())
        RaiseRunError(message, sink.text(), line);
    return py::str(sink.text());
}

// ------------------------------------------------------------- frequencies

py::array_t<double> Frequencies(const py::object& sizeObject, const py::object& engine, bool inverse,
                                bool reorder, const py::object& rateObject)
{
    tornel::RunOptions options;
    options.fft64 = ParseEngine(engine);
    options.blockSize = ParseSize(sizeObject, options.fft64);
    options.inverse = inverse;
    options.reorderFft = options.reorderIfft = reorder;
    double rate = 0;  // cycles per sample
    if (!rateObject.is_none()) {
        // bool counts as a numbers.Real in Python and is refused first. The Real test admits int,
        // float, numpy's floating scalars and Fraction, but not a str such as "44100", which the
        // float conversion below would otherwise parse.
        if (py::isinstance<py::bool_>(rateObject) ||
            !py::isinstance(rateObject, py::module_::import("numbers").attr("Real")))
            throw py::type_error("rate must be a number, not " + TypeName(rateObject));
        rate = py::float_(rateObject);
        // Written as !(rate > 0) so that NaN fails too. Zero must not get through: 0 is the
        // internal mark for cycles per sample, so rate=0 would quietly act like None.
        if (!(rate > 0) || !std::isfinite(rate))
            throw py::value_error("rate must be a positive number of samples per second, not " +
                                  Repr(rateObject));
    }
    const int n = options.blockSize;
    const std::vector<int> positions = tornel::AscendingPositions(options);
    py::array_t<double> result(n);
    double* f = result.mutable_data();
    // positions[j] is the place in the block of the j-th lowest frequency, so values are
    // scattered, not appended. For size 4 on the double engine, j = 0 is -0.5 at place 2 and j = 2
    // is 0 at place 0. The array starts uninitialised, so positions has to cover every place once.
    for (int j = 0; j < n; ++j)
        f[positions[j]] = tornel::Frequency(tornel::LowestFrequencyIndex(n) + j, n, rate);
    return result;
}

// ------------------------------------------------------------------ format

template <typename Real>
std::string FormatLines(const Real* parts, size_t count, bool numbered, size_t size)
{
    // Reserves the longest possible line for every value, lets WriteSampleLine advance a raw
    // pointer through the buffer, and cuts the string to the part written. This needs no bounds
    // checks or reallocation, at the price of more memory while it runs.
    std::string text(count * tornel::kMaxSampleLineLength, '\0');
    char* out = text.data();
    for (size_t i = 0; i < count; ++i)
        out = tornel::WriteSampleLine(out, numbered, static_cast<int>(i % size), parts[2 * i],
                                      parts[2 * i + 1]);
    text.resize(static_cast<size_t>(out - text.data()));
    return text;
}

py::str Format(const py::object& values, bool numbered, const py::object& sizeObject)
{
    py::array a = AsArray(values);
    const char kind = KindOf(a);
    if (!IsReal(a) && kind != 'c')
        throw py::type_error("values must be real or complex numbers, not " +
                             std::string(py::str(py::dtype(a.dtype()))));
    // Taken before any conversion. For integers it is the width of the integer, which is why the
    // tests that use it also look at the kind.
    const size_t partBytes = kind == 'c' ? a.itemsize() / 2 : a.itemsize();
    if (kind == 'f' || kind == 'c') {
        if (partBytes != sizeof(float) && partBytes != sizeof(double))
            throw py::type_error("values must be float32 or float64 (complex64 or complex128), not " +
                                 std::string(py::str(py::dtype(a.dtype()))) +
                                 ": the calculator writes single and double precision numbers");
    } else {
        a = a.attr("astype")(Numpy().attr("float64"));  // integers: as the double they are
    }
    // The kind test keeps int32 out: its elements also have 4 bytes, but the array has become
    // float64 above, and reading it as float would give wrong numbers.
    const bool single = partBytes == sizeof(float) && (kind == 'f' || kind == 'c');
    char text[tornel::kMaxFormattedLength];
    // Only a real scalar gives bare text. A complex scalar has two parts and goes on as a single
    // line with TAB and CR LF.
    if (a.ndim() == 0 && kind != 'c') {
        // The cast selects the overload of FormatFixed8. item() hands a float32 over as a Python
        // float, which holds it exactly, so casting back gives the same single-precision number.
        const size_t length = single ? tornel::FormatFixed8(a.attr("item")().cast<float>(), text)
                                     : tornel::FormatFixed8(a.attr("item")().cast<double>(), text);
        return py::str(text, length);
    }
    // Lines: Re TAB Im CR LF per value, numbered within blocks of `size`.
    const size_t lineLength = a.ndim() > 0 ? static_cast<size_t>(a.shape(a.ndim() - 1)) : 1;
    // This may be 0 when the last axis is empty. There are no values to write then, but the calls
    // below still pass 1 instead, so that 0 never reaches the remainder in FormatLines.
    size_t size = lineLength;
    if (!sizeObject.is_none()) {
        const long long value = ParseInteger(sizeObject, "size");
        if (value < 1 || value > (1 << 20))
            throw py::value_error("size must be from 1 to 1048576, not " + Repr(sizeObject));
        size = static_cast<size_t>(value);
    }
    // Real values become complex of the same precision with imaginary part 0, so FormatLines sees
    // one layout: value i has its parts at 2 * i and 2 * i + 1.
    if (kind != 'c')
        a = a.attr("astype")(single ? "complex64" : "complex128");
    a = Contiguous(a);
    // Counts complex values, not floats; all axes are run through in C order.
    const size_t count = static_cast<size_t>(a.size());
    std::string lines;
    {
        py::gil_scoped_release release;
        lines = single ? FormatLines(static_cast<const float*>(a.data()), count, numbered, size ? size : 1)
                       : FormatLines(static_cast<const double*>(a.data()), count, numbered, size ? size : 1);
    }
    return py::str(lines);
}

// ------------------------------------------------------ private bench hook

const char* PathName(AsmPath path)
{
    // UseVectorPath compares its argument with these names, so they are accepted input as well as
    // output. A new path needs a branch here and an entry in the list there.
    return path == AsmPath::Avx512 ? "avx512" : path == AsmPath::Avx2 ? "avx2" : "x87";
}

// None only asks for the current path. A name is looked up, checked for availability and then set;
// an unknown or unavailable one raises ValueError before anything is switched.
std::string UseVectorPath(const py::object& name)
{
    if (!name.is_none()) {
        const std::string wanted = py::str(name);
        for (const AsmPath path : {AsmPath::X87, AsmPath::Avx2, AsmPath::Avx512}) {
            if (wanted != PathName(path))
                continue;
            if (!AsmPathAvailable(path))
                throw py::value_error("the " + wanted + " path is not available on this processor or build");
            UseAsmPath(path);
            // Returns what the engine reports after the switch, not the name that was asked for,
            // so a caller can compare the two.
            return PathName(CurrentAsmPath());
        }
        throw py::value_error("path must be 'x87', 'avx2' or 'avx512', not " + Repr(name));
    }
    return PathName(CurrentAsmPath());
}

// ------------------------------------------------------------------- docs

constexpr char kModuleDoc[] = R"doc(The calculator's exact transforms, text run and number format.

Every sample passes through single precision first, exactly as the
calculator reads a number, and the engines compute to the last bit the
same values on every machine, so the results equal those of the window
and of tornel-cli.

Functions
---------
transform    the transform of arrays of samples, block by block
run_text     the text run of tornel-cli on a str, returning its output
frequencies  the frequency of each position of a transformed block
format       the "%1.8f" text of numbers as the output pane writes them
RunError     the error of a text run, with the output of its completed blocks
)doc";

// The first line followed by "--" is CPython's form for a text signature: it is removed from
// __doc__ and shown by help() and inspect. Its defaults are written by hand and have to be kept
// equal to the py::arg values in the module definition.
constexpr char kTransformDoc[] = R"doc(transform(x, size, *, inverse=False, engine='single', reorder=True, numbered=False)
--

Transform consecutive blocks of samples as the calculator does.

Parameters
----------
x : array_like or tuple of two array_like
    Complex samples along the last axis; real samples have imaginary
    part zero. A tuple ``(re, im)`` of two real arrays of one shape gives
    the parts separately. Each sample is rounded to single precision
    first, as the calculator rounds every number it reads.
size : int
    Block size: a power of two from 2 to 16384 for the single-precision
    engine; 1 to 1048576, with no prime factor above 1021, for the
    double-precision engine.
inverse : bool, optional
    The inverse transform (IFFT) instead of the forward one.
engine : {'single', 'double'}, optional
    'single': single-precision split radix; 'double': double-precision
    mixed radix.
reorder : bool, optional
    Single engine: the forward result, or the inverse input, in natural
    order; False leaves it in the engine's scrambled order. The double
    engine is always in natural order.
numbered : bool, optional
    ``x`` is a real array of rows ``(k, re, im)``, as a numbered text
    holds three numbers per sample; the numbers ``k`` are discarded.

Returns
-------
numpy.ndarray
    complex64 (single engine) or complex128 (double engine), of the
    shape of the samples with the last axis cut to whole blocks: an
    incomplete last block is dropped.

Raises
------
TypeError
    ``x`` holds no numbers, or ``size`` is no integer.
ValueError
    The engine does not take ``size``, or ``x`` holds NaN.
OverflowError
    A sample is beyond the single-precision range or a result beyond the
    engine's ("Floating point overflow.").

See Also
--------
frequencies : the frequency of each position of a block.

Notes
-----
Forward, single engine: ``X[k] = sum x[n] exp(+2 pi i n k / N)``,
unscaled. Inverse: ``x[n] = (1/N) sum X[k] exp(-2 pi i n k / N)``.
Forward, double engine: ``X[k] = sum x[n] exp(-2 pi i n k / N)``,
unscaled (numpy's sign). Inverse: ``(1/N) sum X[k] exp(+2 pi i n k / N)``.

Examples
--------
>>> import numpy as np, tornel
>>> tornel.transform(np.ones(4), 4)
array([4.+0.j, 0.+0.j, 0.+0.j, 0.+0.j], dtype=complex64)
)doc";

constexpr char kRunTextDoc[] = R"doc(run_text(text, size, *, inverse=False, engine='single', reorder_fft=True, reorder_ifft=True, numbered=False, decimal_comma=False)
--

Run the calculator's transform over a text, as tornel-cli does.

Parameters
----------
text : str or bytes
    The sample text: numbers separated by blanks or other characters,
    two per sample (three when numbered). A str is read as its UTF-8
    bytes, as tornel-cli reads a UTF-8 file; bytes are read as they are.
size : int
    Block size, as for `transform`.
inverse : bool, optional
    The inverse transform (IFFT).
engine : {'single', 'double'}, optional
    The engine, as for `transform`.
reorder_fft, reorder_ifft : bool, optional
    Single engine: forward result and inverse input in natural order.
numbered : bool, optional
    Three numbers per sample read (the first discarded), and each output
    line starting with the sample's number within its block.
decimal_comma : bool, optional
    A comma between two digits reads as a decimal point.

Returns
-------
str
    tornel-cli's output: one line per sample, ``Re TAB Im`` with eight
    decimals and CR LF line ends.

Raises
------
RunError
    The run stopped: the message is the calculator's; ``output`` holds
    the lines of the blocks completed before the error.
TypeError, ValueError
    An argument is of the wrong type or value, as for `transform`.
)doc";

constexpr char kFrequenciesDoc[] = R"doc(frequencies(size, *, engine='single', inverse=False, reorder=True, rate=None)
--

The frequency of each position of a transformed block.

A complex tone ``exp(+2 pi i f n / fs)`` shows at +f with either engine
and either order, as in the spectrum window.

Parameters
----------
size : int
    Block size, as for `transform`.
engine : {'single', 'double'}, optional
    The engine, as for `transform`.
inverse : bool, optional
    The positions of an inverse transform's input (its spectrum) instead
    of a forward transform's result.
reorder : bool, optional
    As for `transform`: False gives the single engine's scrambled order.
rate : float, optional
    Sample rate in Hz; None gives cycles per sample.

Returns
-------
numpy.ndarray
    float64 of length ``size``: position ``i`` of a block holds frequency
    ``m / size`` (times ``rate``), m from ``-(size // 2)`` to
    ``size - 1 - size // 2``.

Examples
--------
>>> tornel.frequencies(4)
array([ 0.  , -0.25, -0.5 ,  0.25])
>>> tornel.frequencies(4, engine='double')
array([ 0.  ,  0.25, -0.5 , -0.25])
)doc";

constexpr char kFormatDoc[] = R"doc(format(values, *, numbered=False, size=None)
--

The "%1.8f" text of numbers, exactly as the output pane writes them.

Parameters
----------
values : float or array_like
    A real number gives its text alone. Any array (or a complex number)
    gives one line per value in C order: ``Re TAB Im CR LF``, real values
    having imaginary part zero. float32 and complex64 values are written
    as single-precision numbers, the others as doubles.
numbered : bool, optional
    Each line starts with its number within its block and a TAB.
size : int, optional
    Block size for the numbers; by default the length of the last axis.

Returns
-------
str

Examples
--------
>>> tornel.format(0.1)
'0.10000000'
>>> tornel.format(tornel.transform([1, 2], 2))
'3.00000000\t0.00000000\r\n-1.00000000\t0.00000000\r\n'
)doc";

constexpr char kRunErrorDoc[] = R"doc(A text run stopped with an error.

``str(error)`` is the calculator's message. Attributes: ``output``, the
lines of the blocks completed before the error (str); ``line``, the line
of the text the error names, or None.
)doc";

} // namespace

PYBIND11_MODULE(tornel, m)
{
    // Runs at import, ahead of the registrations, so the engine is initialised before Python can
    // call a function of the module.
    InitAsmFFT();
    py::options options;
    // Otherwise pybind11 puts its own generated signature in front of each docstring, and the
    // hand-written first lines would no longer be recognised as text signatures. The setting lasts
    // as long as the options object, so it has to be made before the m.def calls.
    options.disable_function_signatures();
    m.doc() = kModuleDoc;

    // Returns a new reference, which the global keeps. The module attribute below borrows and so
    // adds a reference of its own.
    RunErrorType = PyErr_NewExceptionWithDoc("tornel.RunError", kRunErrorDoc, PyExc_Exception, nullptr);
    if (!RunErrorType)
        throw py::error_already_set();
    m.attr("RunError") = py::reinterpret_borrow<py::object>(RunErrorType);

    // Arguments after py::kw_only() must be named, so a call like transform(x, 4, True) is a
    // TypeError and options can be added later without disturbing callers.
    m.def("transform", &Transform, kTransformDoc, py::arg("x"), py::arg("size"), py::kw_only(),
          py::arg("inverse") = false, py::arg("engine") = "single", py::arg("reorder") = true,
          py::arg("numbered") = false);
    m.def("run_text", &RunText, kRunTextDoc, py::arg("text"), py::arg("size"), py::kw_only(),
          py::arg("inverse") = false, py::arg("engine") = "single", py::arg("reorder_fft") = true,
          py::arg("reorder_ifft") = true, py::arg("numbered") = false,
          py::arg("decimal_comma") = false);
    m.def("frequencies", &Frequencies, kFrequenciesDoc, py::arg("size"), py::kw_only(),
          py::arg("engine") = "single", py::arg("inverse") = false, py::arg("reorder") = true,
          py::arg("rate") = py::none());
    m.def("format", &Format, kFormatDoc, py::arg("values"), py::kw_only(), py::arg("numbered") = false,
          py::arg("size") = py::none());
    m.def("_use_vector_path", &UseVectorPath,
          "_use_vector_path(path=None)\n--\n\n"
          "For benchmarks and tests only, not part of the interface: the engine's\n"
          "evaluation path of the calling thread ('x87', 'avx2', 'avx512'); sets it\n"
          "when path is given.",
          py::arg("path") = py::none());
}
