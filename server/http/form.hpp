#pragma once
// application/x-www-form-urlencoded bodies: "name=value&..." with each part percent-decoded
// once ("+" is a space) and checked like a query value.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace hs::server {

// nullopt with `error` set for a bad escape, a control character, invalid UTF-8, a value
// longer than maxValueBytes or a name given twice.
std::optional<std::map<std::string, std::string>> parseForm(std::string_view body,
                                                            std::size_t maxValueBytes,
                                                            std::string& error);

}  // namespace hs::server
