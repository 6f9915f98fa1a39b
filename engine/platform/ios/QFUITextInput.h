#pragma once

#include "core/math/Colors.h"

#include <string>

namespace qf {

struct QFUIFont {
    std::string name;
    float size = 0.0f;
};

// One accessor set for the platform's native text fields and text views placed over the game view,
// plus the responder calls the view uses to dismiss their keyboard. Text views without a placeholder
// answer an empty one and ignore setting it. Main thread only.
class QFUITextInput {
public:
    virtual ~QFUITextInput() = default;

    virtual std::string qfui_text() const = 0;
    virtual void qfui_setText(const std::string& text) = 0;
    virtual std::string qfui_placeholder() const = 0;
    virtual void qfui_setPlaceholder(const std::string& placeholder) = 0;
    virtual Color4B qfui_textColor() const = 0;
    virtual void qfui_setTextColor(const Color4B& color) = 0;
    virtual QFUIFont qfui_font() const = 0;
    virtual void qfui_setFont(const QFUIFont& font) = 0;
    virtual bool qfui_secureTextEntry() const = 0;
    virtual void qfui_setSecureTextEntry(bool secure) = 0;

    virtual bool isFirstResponder() const = 0;
    virtual bool resignFirstResponder() = 0;
};

} // namespace qf
