/*
 * Follows the bytes a websocket peer sends, in chunks cut anywhere, through a small state machine
 * that collects a header, then skips its payload uncopied. Both header and remaining payload
 * persist between calls, so a frame may span several reads.
 */
#include "red/vigia_ws.hpp"

#include <algorithm>

namespace velantro::red {
namespace {

// The header's length once its first two bytes are known (RFC 6455 §5.2).
std::size_t largo_cabecera(unsigned char segundo) {
  const unsigned largo7 = segundo & 0x7Fu;
  // 0xFE gives 2 + 2 + 4 = 8 bytes; the longest, 0xFF, gives 14, the size of `cabecera_`.
  return 2 + (largo7 == 126 ? 2 : largo7 == 127 ? 8 : 0) + ((segundo & 0x80u) ? 4 : 0);
}

}  // namespace

void VigiaWs::cabecera_completa() {
  const unsigned char b0 = cabecera_[0], b1 = cabecera_[1];
  const unsigned largo7 = b1 & 0x7Fu;
  std::uint64_t carga = largo7;
  if (largo7 == 126) {
    carga = (std::uint64_t{cabecera_[2]} << 8) | cabecera_[3];
  } else if (largo7 == 127) {
    carga = 0;
    for (std::size_t i = 2; i < 10; ++i) carga = (carga << 8) | cabecera_[i];
  }
  resto_carga_ = carga;
  en_cabecera_ = 0;
  const unsigned opcode = b0 & 0x0Fu;
  if (opcode >= 8) return;  // control frames may come between a message's fragments
  // Continuation frames count too: with a limit of 1024, the 1025th data frame trips it even if it
  // carries FIN.
  if (++tramas_ > tramas_maximas_) excedido_ = true;
  if (b0 & 0x80u) tramas_ = 0;  // FIN: the message ends with this frame
}

bool VigiaWs::leer(std::span<const unsigned char> datos, Instante t) {
  if (excedido_) return false;
  // A fixed window, restarted by the first read a second or more after its start.
  if (!empezado_ || t - inicio_ >= std::chrono::seconds(1)) {
    empezado_ = true;
    inicio_ = t;
    en_segundo_ = 0;
  }
  en_segundo_ += datos.size();
  if (en_segundo_ > bytes_maximos_) excedido_ = true;
  std::size_t i = 0;
  while (i < datos.size() && !excedido_) {
    if (resto_carga_ > 0) {
      const std::size_t salto = static_cast<std::size_t>(std::min<std::uint64_t>(resto_carga_, datos.size() - i));
      resto_carga_ -= salto;
      i += salto;
      continue;
    }
    cabecera_[en_cabecera_++] = datos[i++];
    if (en_cabecera_ >= 2 && en_cabecera_ == largo_cabecera(cabecera_[1])) cabecera_completa();
  }
  return !excedido_;
}

}  // namespace velantro::red
