// The byte-level watch of a websocket's input: frames per message and bytes per second, fed
// the way reads arrive (any split), on a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "red/vigia_ws.hpp"

namespace velantro::red {
namespace {

using namespace std::chrono_literals;

// One masked client frame with `carga` bytes of payload.
std::string trama(unsigned opcode, bool fin, std::size_t carga) {
  std::string t;
  // The first byte holds FIN in its top bit and the opcode in the low four: a final text frame is
  // 0x81, a continuation with more to come is 0x00.
  t += static_cast<char>((fin ? 0x80 : 0) | opcode);
  // The length takes the shortest of three forms, so the header before the mask is 2, 4 or 10
  // bytes. A payload of 300 is written as 126 and then 0x01 0x2C; one of 70'000 as 127 and then
  // eight bytes, highest first.
  if (carga < 126) {
    t += static_cast<char>(0x80 | carga);
  } else if (carga < 65536) {
    t += static_cast<char>(0x80 | 126);
    t += static_cast<char>(carga >> 8);
    t += static_cast<char>(carga & 0xFF);
  } else {
    t += static_cast<char>(0x80 | 127);
    for (int k = 7; k >= 0; --k) t += static_cast<char>((static_cast<std::uint64_t>(carga) >> (8 * k)) & 0xFF);
  }
  t += std::string(4, '\x5a');  // the mask
  // The payload goes in without being XORed with the mask. These tests look only at frame and byte
  // counts, so its content is irrelevant.
  t += std::string(carga, 'x');
  return t;
}

// Feeds `bytes` in pieces of `trozo` at `t`; false once refused.
bool dar(VigiaWs& v, const std::string& bytes, std::size_t trozo, VigiaWs::Instante t) {
  for (std::size_t i = 0; i < bytes.size(); i += trozo) {
    // The last piece may be shorter than `trozo`; without the minimum the span would run past the
    // end of the string.
    const auto n = std::min(trozo, bytes.size() - i);
    if (!v.leer({reinterpret_cast<const unsigned char*>(bytes.data()) + i, n}, t)) return false;
  }
  return true;
}

struct CasoVigia {
  const char* nombre;
  std::string entrada;
  bool acepta;
};

std::string repetir(const std::string& t, std::size_t n) {
  std::string r;
  for (std::size_t i = 0; i < n; ++i) r += t;
  return r;
}

const std::vector<CasoVigia>& casos() {
  // Each pair sits on the two sides of a limit. 1 + 1022 + 1 frames make 1024, and one more is
  // refused. A 65'000-byte payload makes a 65'008-byte frame, so 32 of them are 2'080'256 bytes,
  // under the 2'097'152 of 2 MiB, and 33 are 2'145'264, over it.
  static const std::vector<CasoVigia> c = {
      {"mensaje_de_1024_tramas", trama(1, false, 3) + repetir(trama(0, false, 0), 1022) + trama(0, true, 1), true},
      {"1025_tramas_vacias", trama(1, false, 1) + repetir(trama(0, false, 0), 1024), false},
      {"muchos_mensajes_cortos_en_orden", repetir(trama(1, true, 20), 5000), true},
      // Control frames between fragments are not the message's.
      {"pings_entre_fragmentos",
       trama(1, false, 1) + repetir(trama(9, true, 4) + trama(0, false, 0), 1000) + trama(0, true, 0), true},
      {"largos_de_16_y_64_bits", trama(2, true, 300) + trama(2, true, 70'000) + trama(1, true, 0), true},
      {"dos_MiB_en_un_segundo", repetir(trama(2, true, 65'000), 32), true},
      {"mas_de_dos_MiB_en_un_segundo", repetir(trama(2, true, 65'000), 33), false},
  };
  return c;
}

class Vigia : public ::testing::TestWithParam<CasoVigia> {};

TEST_P(Vigia, CuentaTramasYBytesComoLlegan) {
  // Pieces of 1 and 7 bytes cut headers in the middle, while 65536 puts many short frames in one
  // read. The verdict must be the same for every split. All pieces carry the same instant, so
  // their bytes fall in one second.
  for (std::size_t trozo : {std::size_t{1}, std::size_t{7}, std::size_t{65536}}) {
    VigiaWs v;
    EXPECT_EQ(dar(v, GetParam().entrada, trozo, VigiaWs::Instante{}), GetParam().acepta) << "trozos de " << trozo;
    EXPECT_EQ(v.excedido(), !GetParam().acepta);
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, Vigia, ::testing::ValuesIn(casos()),
                         [](const auto& i) { return std::string(i.param.nombre); });

TEST(Vigia, LosBytesSeCuentanPorSegundoYUnaVezExcedidoNoVuelveAAceptar) {
  VigiaWs v;
  // The header is 10 bytes and the mask 4, so taking 14 off the payload makes the whole frame
  // exactly 1 MiB.
  const std::string mega = trama(2, true, 1024 * 1024 - 14);
  const VigiaWs::Instante t0{};
  for (int s = 0; s < 10; ++s) {
    EXPECT_TRUE(dar(v, mega, 4096, t0 + std::chrono::seconds(s))) << s;
    // The second frame brings this second to exactly 2 MiB, which is still accepted; the next
    // second must start from zero.
    EXPECT_TRUE(dar(v, mega, 4096, t0 + std::chrono::seconds(s) + 900ms)) << s;
  }
  // Two frames fill the 2 MiB and the 16 bytes of the short one go over.
  EXPECT_FALSE(dar(v, mega + mega + trama(1, true, 10), 4096, t0 + 20s));
  EXPECT_FALSE(dar(v, trama(1, true, 1), 1, t0 + 60s)) << "the connection is over";
}

}  // namespace
}  // namespace velantro::red
