#pragma once
// Texts clients send that reach other players' screens or the log (app id, game version,
// nick names, user ids, room names and properties, call names): printable UTF-8, with no
// control characters. In log lines they appear only as short escaped excerpts, so that no
// client can forge a line or colour the operator's terminal.
#include <string>
#include <string_view>

namespace hs::server::relay {

bool printableText(std::string_view text);

// At most 48 bytes of the text, quotes, backslashes, control characters and every byte past
// ASCII as \xNN, and "..." when cut.
std::string excerpt(std::string_view text);

}  // namespace hs::server::relay
