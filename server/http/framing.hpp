#pragma once
// How a request's body is framed, checked once its header is read. A Transfer-Encoding whose
// last coding is not chunked leaves the body's end unknown; read as no body, it would be taken
// for the next request (smuggled past whatever sits in front). Beast's parser already refuses
// Content-Length values that disagree, and a Content-Length beside a chunked body.
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace hs::server {

inline bool framedSoundly(
    const boost::beast::http::request_parser<boost::beast::http::string_body>& parser) {
    const auto& header = parser.get();
    return header.find(boost::beast::http::field::transfer_encoding) == header.end() ||
           parser.chunked();
}

}  // namespace hs::server
