// What one websocket's peer sends, watched at the byte level before the websocket layer reads
// it: the frames of the message under way and the bytes of each second, control frames
// included. Beast joins a message's fragments inside one read, so endless empty continuation
// frames never reach the message limit there; here they are counted as they arrive. Pure, so its
// edges are tested without a socket.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velantro::red {

inline constexpr std::size_t TRAMAS_POR_MENSAJE = 1024;
inline constexpr std::size_t BYTES_POR_SEGUNDO_WS = 2 * 1024 * 1024;

class VigiaWs {
 public:
  using Instante = std::chrono::steady_clock::time_point;

  explicit VigiaWs(std::size_t tramas = TRAMAS_POR_MENSAJE, std::size_t bytes_por_segundo = BYTES_POR_SEGUNDO_WS)
      : tramas_maximas_(tramas), bytes_maximos_(bytes_por_segundo) {}

  // Takes the bytes read at `t` (never earlier than the last). False once they pass a bound,
  // and from then on.
  bool leer(std::span<const unsigned char> datos, Instante t);
  bool excedido() const { return excedido_; }

 private:
  void cabecera_completa();

  std::size_t tramas_maximas_, bytes_maximos_;
  bool excedido_ = false;
  // The second under way.
  bool empezado_ = false;
  Instante inicio_{};
  std::size_t en_segundo_ = 0;
  // The frame under way: its header as far as it came, then what is left of its payload.
  std::array<unsigned char, 14> cabecera_{};
  std::size_t en_cabecera_ = 0;
  std::uint64_t resto_carga_ = 0;
  std::size_t tramas_ = 0;  // data frames of the message under way
};

}  // namespace velantro::red
