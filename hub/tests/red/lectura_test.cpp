// The request reader on its own: a connection's bytes arrive in pieces of any size, and the
// reader must give the same request (or the same refusal) however they were cut. The fuzz target
// feeds whole inputs only, so the pieces are this test's.
#include "red/lectura.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velantro::red {
namespace {

using Paso = LectorPeticion::Paso;

// Passed to each LectorPeticion as its head limit. The longest head a case expects to be accepted,
// the websocket upgrade, takes 142 bytes, so new cases must stay under 256 unless they mean to be
// refused.
constexpr std::size_t LIMITE_CABECERA = 256;
constexpr std::size_t LIMITE_CHICO = 10;

// Nothing here dispatches a request, so the handlers' empty answers don't matter. The routes count
// for their body limits: 10 bytes for /chico, the default for the other two.
Router router_de_prueba() {
  Router r;
  r.ruta("POST", "/eco", [](Peticion&) { return texto_plano(200, ""); });
  r.ruta(
      "POST", "/chico", [](Peticion&) { return texto_plano(200, ""); }, LIMITE_CHICO);
  r.ruta("GET", "/ws", [](Peticion&) { return texto_plano(200, ""); });
  return r;
}

// What one request came to: the body, or the status of the reader's own refusal.
struct Leida {
  // Empty when the request was read whole. When set, `cuerpo` and `mejora` keep their defaults,
  // since leer() fills them only for a finished request.
  std::optional<unsigned> rechazo;
  std::string metodo, ruta, consulta, cuerpo;
  bool mejora = false;
  bool continuar = false;
  // Compares each field, so an expected value that leaves out the last ones still checks them:
  // {413u, "POST", "/chico"} also demands an empty query and body.
  bool operator==(const Leida&) const = default;
};

void PrintTo(const Leida& l, std::ostream* os) {
  *os << (l.rechazo ? std::to_string(*l.rechazo) : std::string("leída")) << " " << l.metodo << " " << l.ruta << "?"
      << l.consulta << " [" << l.cuerpo << "]" << (l.mejora ? " mejora" : "") << (l.continuar ? " 100" : "");
}

// prepare() only lends writable space; the bytes become readable to the reader once commit()
// counts them.
void agregar(boost::beast::flat_buffer& b, std::string_view bytes) {
  auto d = b.prepare(bytes.size());
  std::memcpy(d.data(), bytes.data(), bytes.size());
  b.commit(bytes.size());
}

// Reads requests from `bytes` fed `trozo` bytes at a time (0: all at once), as a session does: a
// head check lets every request through, and the peer closes after the last byte.
std::vector<Leida> leer(const Router& router, std::string_view bytes, std::size_t trozo) {
  std::vector<Leida> r;
  // Outlives the reader of each request: bytes of the next request that arrived with the previous
  // one stay here for the next reader.
  boost::beast::flat_buffer b;
  std::size_t dado = 0;
  const auto dar = [&] {
    // The last piece may be shorter: 10 bytes in pieces of 7 go as 7 and then 3.
    const std::size_t n = trozo == 0 ? bytes.size() - dado : std::min(trozo, bytes.size() - dado);
    agregar(b, bytes.substr(dado, n));
    dado += n;
  };
  // More than any case holds, so a reader that invents requests ends with a list that differs from
  // the expected one instead of looping on.
  while (r.size() < 4) {
    LectorPeticion lector(router, LIMITE_CABECERA);
    Leida l;
    // Input ends between requests only when the buffer is empty too; with `dado` at the end, a
    // whole pipelined request may still be waiting in `b`.
    if (b.size() == 0 && dado == bytes.size()) break;
    Paso paso = lector.poner(b);
    // Bounds a reader that makes no progress. It would leave here with an unfinished step and fail
    // the check for Paso::lista below.
    for (int vueltas = 0; vueltas < 10000; ++vueltas) {
      if (paso == Paso::falta) {
        if (dado == bytes.size()) {
          // Stands for the peer's close. In the middle of a head or a body the cases expect a 400
          // from it.
          paso = lector.sin_mas_datos();
        } else {
          dar();
          paso = lector.poner(b);
        }
      } else if (paso == Paso::revisar) {
        // No limit from the head check, so the route's own one applies.
        paso = lector.seguir(std::nullopt);
      } else if (paso == Paso::cuerpo) {
        // Asked between the accepted head and the body, the point where a 100 would be of use to
        // the client.
        l.continuar = lector.espera_continuar();
        // No new bytes are given first: the body, or part of it, may have come in the same piece
        // as the head.
        paso = lector.poner(b);
      } else {
        break;
      }
    }
    if (paso == Paso::cerrada) break;
    // Taken for refusals too: a body refused after its head was read still shows method and path,
    // while a head refused as malformed leaves them empty.
    const Peticion p = lector.peticion({});
    l.metodo = p.metodo;
    l.ruta = p.ruta;
    l.consulta = p.consulta;
    if (paso == Paso::rechazo) {
      l.rechazo = lector.rechazo().estado;
    } else {
      EXPECT_EQ(paso, Paso::lista);
      l.cuerpo = p.cuerpo;
      l.mejora = lector.mejora().has_value();
    }
    r.push_back(l);
    // Whatever follows a refusal is not read as another request: in "codificacion_xchunked" the
    // GET after the first head must not appear in the result.
    if (l.rechazo || !lector.mantener()) break;
  }
  return r;
}

struct Caso {
  const char* nombre;
  std::string bytes;
  std::vector<Leida> esperado;
};

// Keeps failure messages to the case's name instead of a dump of its bytes.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

class Lectura : public ::testing::TestWithParam<Caso> {};

TEST_P(Lectura, CualquierCorteDaLoMismoQueTodoJunto) {
  const Router router = router_de_prueba();
  const auto& c = GetParam();
  EXPECT_EQ(leer(router, c.bytes, 0), c.esperado);
  // Pieces of 1 cut between every two bytes, so also inside each CR LF and each chunk size; the
  // larger ones put the cuts in other places.
  for (std::size_t trozo : {1u, 2u, 3u, 7u, 64u}) {
    SCOPED_TRACE("trozos de " + std::to_string(trozo));
    EXPECT_EQ(leer(router, c.bytes, trozo), c.esperado);
  }
}

// The filler alone equals the limit, and the rest of the head takes it to 298 bytes.
const std::string CABEZA_LARGA =
    "GET /ws HTTP/1.1\r\nHost: x\r\nx-relleno: " + std::string(LIMITE_CABECERA, 'a') + "\r\n\r\n";

// The expected list has one entry per request. For the 10-byte limit of /chico, one case announces
// 11 bytes and sends none, so the head alone must be refused; the chunked one announces no total
// and goes over at its second chunk, 6 + 6 = 12.
INSTANTIATE_TEST_SUITE_P(
    Casos, Lectura,
    ::testing::Values(
        Caso{"con_largo",
             "POST /eco?a=1 HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhola!",
             {{std::nullopt, "POST", "/eco", "a=1", "hola!"}}},
        Caso{"por_trozos",
             "POST /eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhol\r\n2\r\na!\r\n0\r\n\r\n",
             {{std::nullopt, "POST", "/eco", "", "hola!"}}},
        Caso{"dos_seguidas",
             "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nunGET /ws HTTP/1.1\r\nHost: x\r\n\r\n",
             {{std::nullopt, "POST", "/eco", "", "un"}, {std::nullopt, "GET", "/ws", "", ""}}},
        Caso{"mejora",
             "GET /ws HTTP/1.1\r\nHost: x\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
             {{std::nullopt, "GET", "/ws", "", "", true}}},
        Caso{"espera_100",
             "POST /eco HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\nok",
             {{std::nullopt, "POST", "/eco", "", "ok", false, true}}},
        Caso{"largo_sobre_el_limite",
             "POST /chico HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\n",
             {{413u, "POST", "/chico"}}},
        Caso{"trozos_sobre_el_limite",
             "POST /chico HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: "
             "chunked\r\n\r\n6\r\nabcdef\r\n6\r\nghijkl\r\n0\r\n\r\n",
             {{413u, "POST", "/chico"}}},
        Caso{"trozo_mal_formado",
             "POST /eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
             {{400u, "POST", "/eco"}}},
        Caso{"dos_largos",
             "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc",
             {{400u}}},
        Caso{"cabeza_larga", CABEZA_LARGA, {{431u}}}, Caso{"cabeza_cortada", "GET /ws HTTP/1.1\r\nHo", {{400u}}},
        Caso{"cuerpo_cortado",
             "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 9\r\n\r\nhol",
             {{400u, "POST", "/eco"}}},
        // Framing other readers could take another way: refused, and the connection ends.
        Caso{"codificacion_con_gzip",
             "POST /eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nhol\r\n0\r\n\r\n",
             {{501u}}},
        Caso{"codificacion_xchunked",
             "POST /eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: xchunked\r\n\r\nGET /ws HTTP/1.1\r\nHost: x\r\n\r\n",
             {{501u}}},
        Caso{"dos_codificaciones",
             "POST /eco HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: "
             "chunked\r\n\r\n0\r\n\r\n",
             {{501u}}},
        Caso{"codificacion_en_mayusculas_y_blancos",
             "POST /eco HTTP/1.1\r\nHost: x\r\ntransfer-encoding:  Chunked \r\n\r\n2\r\nok\r\n0\r\n\r\n",
             {{std::nullopt, "POST", "/eco", "", "ok"}}},
        Caso{"linea_plegada", "GET /ws HTTP/1.1\r\nHost: x\r\nx-a: uno\r\n dos\r\n\r\n", {{400u}}},
        Caso{"linea_plegada_con_tab", "GET /ws HTTP/1.1\r\nHost: x\r\nx-a: uno\r\n\tdos\r\n\r\n", {{400u}}},
        Caso{"nada", "", {}}),
    [](const auto& info) { return std::string(info.param.nombre); });

// A head check lowers the limit for this caller only; the route's stays for the next request.
TEST(Lectura, ElLimiteDeLaRevisionSoloBajaElDeEsaPeticion) {
  const Router router = router_de_prueba();
  boost::beast::flat_buffer b;
  agregar(b, "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd");
  LectorPeticion lector(router, LIMITE_CABECERA);
  ASSERT_EQ(lector.poner(b), Paso::revisar);
  // The 4 announced bytes are within the route's limit but over the 3 given here.
  EXPECT_EQ(lector.seguir(3), Paso::rechazo);
  EXPECT_EQ(lector.rechazo().estado, 413u);

  LectorPeticion otro(router, LIMITE_CABECERA);
  boost::beast::flat_buffer b2;
  agregar(b2, "POST /eco HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\nabcd");
  ASSERT_EQ(otro.poner(b2), Paso::revisar);
  // A separate reader and buffer, as the first pair ended in a refusal. The 4 bytes fit under 100,
  // and the body already lies in `b2` behind the head, so the next poner() completes it.
  ASSERT_EQ(otro.seguir(100), Paso::cuerpo);
  ASSERT_EQ(otro.poner(b2), Paso::lista);
  EXPECT_EQ(otro.peticion({}).cuerpo, "abcd");
}

}  // namespace
}  // namespace velantro::red
