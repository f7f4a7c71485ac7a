// A 256 MiB backup restored while the process's resident memory is sampled from /proc: the
// restore reads one document at a time, so the peak stays within 512 MiB above where it began
// (the body itself, 256 MiB, included).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "api/respaldos.hpp"
#include "comun/cripto.hpp"
#include "soporte/caja_prueba.hpp"
#include "soporte/memoria.hpp"

namespace velantro {
namespace {

using namespace std::chrono_literals;
constexpr std::size_t MIB = 1024 * 1024;

// {"registro": {"mesas": [...]}} of about `bytes`, documents of about 1 KiB each.
std::string respaldo_de(std::size_t bytes, std::size_t& documentos) {
  std::string t;
  t.reserve(bytes + 4096);
  t += R"({"registro": {"mesas": [)";
  const std::string notas(960, 'n');
  documentos = 0;
  while (t.size() < bytes - 2048) {
    if (documentos) t += ',';
    t += R"({"id": "m)" + std::to_string(documentos) + R"(", "nombre": "Mesa", "notas": ")" + notas + "\"}";
    ++documentos;
  }
  t += "]}}";
  return t;
}

class MemoriaRestaurar : public pruebas::CajaPrueba {};

TEST_F(MemoriaRestaurar, UnRespaldoDe256MiBCabeEn512MiBMas) {
#ifdef VELANTRO_SANITIZE
  GTEST_SKIP() << "AddressSanitizer holds freed memory in its quarantine: the resident size says nothing here";
#endif
  const std::string token = "token-del-tecnico";
  h().tokens_proveedor.con([&](auto& t) { t[sha256_hex(token)] = ahora.load() + 3'600'000; });
  std::size_t documentos = 0;
  auto p =
      peticion("POST", "/api/restaurar", respaldo_de(256 * MIB, documentos), pruebas::IP_TABLETA, {{"x-super", token}});
  const std::size_t inicio = pruebas::residente();
  Respuesta r;
  const std::size_t pico = pruebas::pico_durante([&] { r = api_restaurar(hub(), p); }, 50ms);
  ASSERT_EQ(r.estado, 200u) << r.cuerpo.substr(0, 300);
  EXPECT_EQ(pruebas::cuerpo_de(r)["repuestas"], documentos);
  std::printf("restaurar 256 MiB: %zu documentos, pico %zu MiB sobre %zu MiB al empezar\n", documentos,
              (pico - inicio) / MIB, inicio / MIB);
  EXPECT_LE(pico, inicio + 512 * MIB);
}

}  // namespace
}  // namespace velantro
