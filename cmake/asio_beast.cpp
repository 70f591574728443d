// Asio's and Beast's compiled parts, built once here (their separate-compilation mode) instead
// of in every file that includes them. Every target that includes either links hs_asio, which
// gives it the same two definitions. The TLS part links OpenSSL.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>
