// Names every file of the network layer uses, and the one filter of ordinary connection ends.
#pragma once
#include <boost/asio/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

namespace velantro::red {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using beast::error_code;

// Peer errors that end a connection (HTTP or websocket) in the ordinary course of things: not
// worth a log line.
inline bool fin_normal(const error_code& ec) {
  return ec == http::error::end_of_stream || ec == websocket::error::closed || ec == beast::error::timeout ||
         ec == asio::error::eof || ec == asio::error::connection_reset || ec == asio::error::broken_pipe ||
         ec == asio::error::operation_aborted || ec == asio::error::not_connected;
}

}  // namespace velantro::red
