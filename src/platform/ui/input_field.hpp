#pragma once
// A single-line text entry (player name, search). Text is UTF-8; the character limit counts
// characters, not bytes, and the caret always sits between whole characters.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/behaviour.hpp"
#include "platform/ui/widget.hpp"

namespace hs {

class InputField : public Widget {
public:
    std::string placeholder;         // shown while the text is empty
    std::size_t characterLimit = 0;  // 0: no limit
    bool focused = false;
    // A password: drawn and reported with one "*" per character, never as typed.
    bool masked = false;

    const std::string& text() const { return text_; }
    // The text as it may be shown.
    std::string shownText() const;
    // How many characters start before byte `offset`.
    static std::size_t charactersBefore(std::string_view text, std::size_t offset);
    // Replaces the text, cut to the limit, with the caret at its end.
    void setText(std::string_view text);
    // Inserts at the caret as much as the limit leaves room for.
    void type(std::string_view typed);
    // Removes the character before the caret.
    void backspace();
    std::size_t caret() const { return caret_; }  // byte offset into text()
    void setCaret(std::size_t byteOffset);

    // Handler called when editing ends (Enter, focus lost).
    void bindEndEdit(Behaviour& target, std::string handler);
    void endEdit();

private:
    std::string text_;
    std::size_t caret_ = 0;
    Ref<Behaviour> endEditTarget_;
    std::string endEditHandler_;
};

}  // namespace hs
