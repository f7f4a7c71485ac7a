// Every seed of the fuzz corpora through its harness body: the round-trip properties hold, and
// each seed's name says whether the parser must take it ("ok_...") or refuse it ("mal_...").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/config/probar_config.hpp"
#include "fuzz/fecha/probar_fecha.hpp"
#include "fuzz/http/probar_http.hpp"
#include "fuzz/identidad/probar_identidad.hpp"
#include "fuzz/json/probar_json.hpp"
#include "fuzz/ops/probar_ops.hpp"
#include "soporte/fuentes.hpp"

namespace velantro::fuzz {
namespace {

using pruebas::raiz_fuentes;

struct Corpus {
  const char* nombre;  // the folder under fuzz/
  Veredicto (*probar)(std::string_view);
};

void PrintTo(const Corpus& c, std::ostream* os) { *os << c.nombre; }

std::string contenido(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class Semillas : public ::testing::TestWithParam<Corpus> {};

TEST_P(Semillas, CadaSemillaCumpleLasPropiedadesYSuNombre) {
  const auto carpeta = raiz_fuentes() / "fuzz" / GetParam().nombre / "semillas";
  ASSERT_TRUE(std::filesystem::is_directory(carpeta)) << carpeta;
  int tomadas = 0, rechazadas = 0;
  for (const auto& e : std::filesystem::directory_iterator(carpeta)) {
    const std::string nombre = e.path().filename().string();
    SCOPED_TRACE(nombre);
    const Veredicto v = GetParam().probar(contenido(e.path()));
    EXPECT_FALSE(v.falla.has_value()) << v.falla.value_or("");
    if (nombre.starts_with("ok_")) {
      EXPECT_TRUE(v.aceptado) << "the parser refused a seed it must take";
      ++tomadas;
    } else if (nombre.starts_with("mal_")) {
      EXPECT_FALSE(v.aceptado) << "the parser took a seed it must refuse";
      ++rechazadas;
    } else {
      ADD_FAILURE() << "a seed's name starts with ok_ or mal_";
    }
  }
  // Both kinds, or a parser that takes (or refuses) everything would pass.
  EXPECT_GT(tomadas, 0);
  EXPECT_GT(rechazadas, 0);
}

INSTANTIATE_TEST_SUITE_P(Corpus, Semillas,
                         ::testing::Values(Corpus{"json", probar_json}, Corpus{"config", probar_config},
                                           Corpus{"ops", probar_ops}, Corpus{"fecha", probar_fecha},
                                           Corpus{"identidad", probar_identidad}, Corpus{"http", probar_http}),
                         [](const auto& info) { return std::string(info.param.nombre); });

// The identity seeds that open on the target's test computer are the ones named "ok_abre_": the
// rest (another machine, another user's protection, an upper-case key, an unknown method) must
// not, or the target's opening properties would only ever see refusals.
TEST(SemillasIdentidad, AbrenEnElEquipoDePruebaSoloLasQueLoDicen) {
  int abren = 0;
  for (const auto& e : std::filesystem::directory_iterator(raiz_fuentes() / "fuzz/identidad/semillas")) {
    const std::string nombre = e.path().filename().string();
    SCOPED_TRACE(nombre);
    const bool abre = abre_en_equipo_de_prueba(contenido(e.path()));
    EXPECT_EQ(abre, nombre.starts_with("ok_abre_"));
    abren += abre;
  }
  EXPECT_GE(abren, 2);
}

// What the hub answers each request seed, so the target's state is the one it is meant to be (the
// approved device gets in, the pending one does not, the session is live) and each refusal comes
// from where its name says: the reader, or the access layer.
struct RespuestasSemilla {
  const char* semilla;
  std::vector<unsigned> estados;  // one per request of the input
};

void PrintTo(const RespuestasSemilla& c, std::ostream* os) { *os << c.semilla; }

class SemillasHttp : public ::testing::TestWithParam<RespuestasSemilla> {};

TEST_P(SemillasHttp, ElHubLaContestaComoDiceSuNombre) {
  const auto hechos = BancoHttp::uno().atender(contenido(raiz_fuentes() / "fuzz/http/semillas" / GetParam().semilla));
  std::vector<unsigned> estados;
  for (const auto& x : hechos) estados.push_back(x.respuesta.estado);
  EXPECT_EQ(estados, GetParam().estados) << (hechos.empty() ? std::string() : hechos.back().respuesta.cuerpo);
}

INSTANTIATE_TEST_SUITE_P(
    Semillas, SemillasHttp,
    ::testing::Values(
        RespuestasSemilla{"ok_info_lan.http", {200}}, RespuestasSemilla{"ok_head_estatico.http", {200}},
        RespuestasSemilla{"ok_registro_aprobado.http", {200}}, RespuestasSemilla{"ok_respaldo_aprobado.http", {200}},
        RespuestasSemilla{"ok_ops_aprobado.http", {200}}, RespuestasSemilla{"ok_ops_pendiente.http", {401}},
        RespuestasSemilla{"ok_ops_sin_enlace.http", {401}},
        RespuestasSemilla{"ok_bitacora_enlace_en_consulta.http", {200}},
        RespuestasSemilla{"ok_config_caja.http", {200}}, RespuestasSemilla{"ok_aparatos_ipv6.http", {200}},
        RespuestasSemilla{"ok_config_lan_aprobado.http", {403}}, RespuestasSemilla{"ok_config_mapeada.http", {401}},
        RespuestasSemilla{"ok_entrar_caja.http", {200}}, RespuestasSemilla{"ok_estatico.http", {200}},
        RespuestasSemilla{"ok_pagina.http", {200}}, RespuestasSemilla{"ok_ws.http", {101}},
        RespuestasSemilla{"ok_host_ajeno.http", {403}}, RespuestasSemilla{"ok_origen_null.http", {403}},
        RespuestasSemilla{"ok_restaurar_pendiente.http", {401}}, RespuestasSemilla{"ok_timbrado_aprobado.http", {409}},
        RespuestasSemilla{"ok_imprimir_caja.http", {502}}, RespuestasSemilla{"ok_verificar_por_trozos.http", {200}},
        RespuestasSemilla{"ok_dos_seguidas.http", {200, 200}}, RespuestasSemilla{"mal_cabeza_larga.http", {431}},
        RespuestasSemilla{"mal_dos_content_length.http", {400}}, RespuestasSemilla{"mal_trozo_mal_formado.http", {400}},
        RespuestasSemilla{"mal_sobre_el_limite.http", {413}}, RespuestasSemilla{"mal_cortada.http", {400}},
        RespuestasSemilla{"mal_cuerpo_corto.http", {400}}),
    [](const auto& info) {
      std::string n = info.param.semilla;
      return n.substr(0, n.find('.'));
    });

// The secret check has something to find: the main register's own backup carries the stored codes
// that the same backup asked by a device must not.
TEST(SemillasHttp, SoloLaCajaRecibeLosCodigosGuardados) {
  const auto carpeta = raiz_fuentes() / "fuzz/http/semillas";
  for (const auto& [semilla, con_secretos] :
       {std::pair{"ok_respaldo_caja.http", true}, {"ok_respaldo_aprobado.http", false}}) {
    SCOPED_TRACE(semilla);
    const auto hechos = BancoHttp::uno().atender(contenido(carpeta / semilla));
    ASSERT_EQ(hechos.size(), 1u);
    EXPECT_EQ(hechos[0].respuesta.estado, 200u);
    EXPECT_EQ(tiene_secreto(hechos[0].respuesta.cuerpo), con_secretos);
  }
}

}  // namespace
}  // namespace velantro::fuzz
