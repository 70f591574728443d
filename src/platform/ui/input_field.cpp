/*
 * Edits UTF-8 text at a caret kept as a byte offset. Limits and masking count characters by
 * skipping continuation bytes, while inserting and erasing work on bytes.
 */
#include "platform/ui/input_field.hpp"

namespace hs {

namespace {
bool continuationByte(char c) {
    // Bytes after the first of a UTF-8 character have the form 10xxxxxx.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

std::size_t characterCount(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += continuationByte(c) ? 0 : 1;
    return n;
}

// The longest prefix of `s` with at most `characters` characters.
std::string_view firstCharacters(std::string_view s, std::size_t characters) {
    std::size_t seen = 0;
    // Cuts where the first character too many begins. With a limit of 2, an "a", a two-byte "é"
    // and a "b" are cut at byte 3, before the "b".
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!continuationByte(s[i]) && seen++ == characters) return s.substr(0, i);
    return s;
}
}  // namespace

void InputField::setText(std::string_view text) {
    text_ = characterLimit ? firstCharacters(text, characterLimit) : text;
    caret_ = text_.size();
}

void InputField::type(std::string_view typed) {
    if (characterLimit) {
        std::size_t used = characterCount(text_);
        // The comparison keeps the unsigned subtraction from wrapping when the text is already
        // longer than the limit, as after the limit was lowered.
        typed = firstCharacters(typed, used < characterLimit ? characterLimit - used : 0);
    }
    text_.insert(caret_, typed);
    caret_ += typed.size();
}

void InputField::backspace() {
    if (caret_ == 0) return;
    // Steps back over continuation bytes, so a character of several bytes goes as a whole.
    std::size_t start = caret_ - 1;
    while (start > 0 && continuationByte(text_[start])) --start;
    text_.erase(start, caret_ - start);
    caret_ = start;
}

void InputField::setCaret(std::size_t byteOffset) {
    // An offset past the end becomes the end, and one inside a character moves forward to the
    // next.
    caret_ = std::min(byteOffset, text_.size());
    while (caret_ < text_.size() && continuationByte(text_[caret_])) ++caret_;
}

void InputField::bindEndEdit(Behaviour& target, std::string handler) {
    endEditTarget_ = target;
    endEditHandler_ = std::move(handler);
}

void InputField::endEdit() {
    focused = false;
    if (endEditTarget_) endEditTarget_->callHandler(endEditHandler_);
}

std::size_t InputField::charactersBefore(std::string_view text, std::size_t offset) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size() && i < offset; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++characters;
    return characters;
}

std::string InputField::shownText() const {
    if (!masked) return text_;
    return std::string(charactersBefore(text_, text_.size()), '*');
}

}  // namespace hs
