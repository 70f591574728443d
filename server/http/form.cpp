/*
 * Splits a form body at each "&" and decodes name and value separately, so an encoded "&" or "="
 * inside a part can't act as a separator. The first bad part or repeated name ends the parse with
 * a message in `error`, and the fields read so far are dropped.
 */
#include "server/http/form.hpp"

#include "server/http/percent.hpp"

namespace hs::server {

std::optional<std::map<std::string, std::string>> parseForm(std::string_view body,
                                                            std::size_t maxValueBytes,
                                                            std::string& error) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        std::string_view pair = body.substr(0, body.find('&'));
        // The min covers the last pair, which has no "&" after it: for "a=1" the pair is 3 bytes
        // and 4 would overrun the body.
        body.remove_prefix(std::min(body.size(), pair.size() + 1));
        if (pair.empty()) continue;
        std::size_t equals = pair.find('=');
        Decoded name = percentDecode(pair.substr(0, equals), maxValueBytes, true);
        Decoded value = percentDecode(
            equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1),
            maxValueBytes, true);
        if (!name.ok() || !value.ok()) {
            error = std::string("a form field is bad: ") +
                    describe(name.ok() ? value.error : name.error);
            return std::nullopt;
        }
        if (!fields.emplace(name.text, std::move(value.text)).second) {
            error = "the form field '" + name.text + "' is given twice";
            return std::nullopt;
        }
    }
    return fields;
}

}  // namespace hs::server
