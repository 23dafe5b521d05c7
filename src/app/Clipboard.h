#pragma once
// Where copied AI questions go: the system clipboard in the application, a fake in tests.

#include <QString>

namespace tarvik::app {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // Replaces whatever the clipboard held by text, as plain text. Main thread.
    virtual void setText(const QString& text) = 0;
};

// The system clipboard (never the X11 selection).
class SystemClipboard final : public Clipboard {
public:
    void setText(const QString& text) override;
};

} // namespace tarvik::app
