#pragma once
// The toolkit's own texts (standard dialogs, the panes' context menus) in
// the window's language.
class QCoreApplication;

namespace tornel {

// Installs Qt's Russian translation into app. Returns false, and the
// toolkit's texts stay in English, when the translation is not installed.
bool LoadToolkitTranslation(QCoreApplication& app);

} // namespace tornel
