// A waiter's one-line order from the main register, over HTTP to a started hub: the time from
// the POST /api/ops answer to the last ticket byte at the stations' printers (1 and 5 stations,
// each with its own printer), beside a bare TCP client sending the same ticket bytes to the same
// printers one after the other. The hub's data lives on tmpfs.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/tiempo.hpp"
#include "estado/tipos.hpp"
#include "fakes/impresora_falsa.hpp"
#include "razon.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/conectar_tcp.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace {

using namespace std::chrono_literals;
using velantro::Json;
using velantro::pruebas::ConexionHttp;
using velantro::pruebas::HubPrueba;
using velantro::pruebas::ImpresoraFalsa;
using Reloj = std::chrono::steady_clock;

constexpr int ITERACIONES = 300;
constexpr std::string_view TOKEN_MESERO = "tk-bench-mesero";

std::string id_estacion(int i) { return "est-" + std::to_string(i); }

// A started hub with a shift open, one account, `n` printing stations each on its own loopback
// printer, and a waiter's session.
class Restaurante {
 public:
  explicit Restaurante(int n) : hub_(), impresoras_(static_cast<std::size_t>(n)) {
    Json impresoras = Json::array();
    for (int i = 0; i < n; ++i)
      impresoras.push_back({{"ip", "127.0.0.1"},
                            {"puerto", impresoras_[static_cast<std::size_t>(i)].puerto()},
                            {"marca", "generica"},
                            {"estacionId", id_estacion(i)}});
    guardar("ajustes", "unico", {{"negocio", {{"nombreComercial", "La Fonda"}}}, {"impresoras", impresoras}});
    for (int i = 0; i < n; ++i)
      guardar("estaciones", id_estacion(i),
              {{"id", id_estacion(i)}, {"nombre", "Estación " + std::to_string(i)}, {"impresoraActiva", true}});
    guardar("turnos", "t-1", {{"id", "t-1"}, {"horaApertura", "2026-03-01T08:00:00-06:00"}, {"cajaInicial", 500}});
    guardar("mesas", "m-4", {{"id", "m-4"}, {"nombre", "Mesa 4"}});
    guardar("cuentas", "c-1",
            {{"id", "c-1"}, {"estatus", "abierta"}, {"turnoId", "t-1"}, {"nombre", "Mesa 4"}, {"mesaId", "m-4"}});
    hub_.estado().sesiones.con([](auto& t) {
      t[velantro::sha256_hex(std::string(TOKEN_MESERO))] =
          velantro::SesionEmp{"e-luis", "Luis", {"comedor"}, false, velantro::ahora_ms() + 86'400'000};
    });
  }

  std::vector<ImpresoraFalsa>& impresoras() { return impresoras_; }

  // One POST /api/ops on the kept-alive connection; the answer's arrival time, none on failure.
  std::optional<Reloj::time_point> pedir(const std::string& cuerpo, std::string& error) {
    if (!http_) http_ = ConexionHttp::abrir("127.0.0.1", hub_.puerto());
    if (!http_) {
      error = "sin conexión con el hub";
      return std::nullopt;
    }
    auto r = http_->pedir("POST", "/api/ops", cuerpo,
                          {{"content-type", "application/json"}, {"x-sesion", std::string(TOKEN_MESERO)}});
    const auto llegada = Reloj::now();
    if (!r) {
      http_.reset();
      error = "POST /api/ops sin respuesta";
      return std::nullopt;
    }
    auto j = velantro::leer_json(r->cuerpo);
    if (r->estado != 200 || !j || j->value("aplicadas", 0) < 1) {
      error = "POST /api/ops: " + std::to_string(r->estado) + " " + r->cuerpo;
      return std::nullopt;
    }
    return llegada;
  }

 private:
  void guardar(std::string_view tabla, const std::string& id, const Json& datos) {
    hub_.estado().bd.con([&](velantro::bd::Conexion& c) {
      if (auto r = velantro::pruebas::sembrar_documento(c, tabla, id, datos, velantro::ahora_ms()); !r)
        throw std::runtime_error(r.error().mensaje);
    });
  }

  HubPrueba hub_;
  std::vector<ImpresoraFalsa> impresoras_;
  std::optional<ConexionHttp> http_;
};

// The order as a device sends it: the account line and one kitchen item per station.
std::string lote(int n, int estaciones) {
  const std::string linea = "l-" + std::to_string(n);
  Json pedidos = Json::array();
  for (int i = 0; i < estaciones; ++i)
    pedidos.push_back({{"id", "p-" + std::to_string(n) + "-" + std::to_string(i)},
                       {"datos",
                        {{"estado", "pendiente"},
                         {"estacionId", id_estacion(i)},
                         {"cuentaId", "c-1"},
                         {"lineaId", linea},
                         {"productoNombre", "Tacos al pastor"},
                         {"cantidad", 1},
                         {"mesaNombre", "Mesa 4"},
                         {"capturadoPor", "Luis"}}}});
  Json ops = Json::array(
      {{{"tabla", "lineas"},
        {"tipo", "upsert"},
        {"filas",
         Json::array(
             {{{"id", linea},
               {"datos", {{"cuentaId", "c-1"}, {"nombre", "Tacos al pastor"}, {"precio", 25}, {"cantidad", 1}}}}})}},
       {{"tabla", "pedidos"}, {"tipo", "upsert"}, {"filas", pedidos}}});
  return Json{{"ops", ops}, {"de", "caja"}}.dump();
}

// The last byte's arrival of job `n` (counted from 1) at every printer; none when one is late.
std::optional<Reloj::time_point> ultimo_byte(std::vector<ImpresoraFalsa>& impresoras, std::size_t n,
                                             std::vector<std::string>* bytes = nullptr) {
  std::optional<Reloj::time_point> fin;
  for (auto& imp : impresoras) {
    const auto t = imp.esperar_trabajos(n, 5s);
    if (t.size() < n) return std::nullopt;
    fin = fin ? std::max(*fin, t[n - 1].fin) : t[n - 1].fin;
    if (bytes) bytes->push_back(t[n - 1].bytes);
  }
  return fin;
}

double segundos(Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_hub(benchmark::State& estado) {
  const int estaciones = static_cast<int>(estado.range(0));
  Restaurante r(estaciones);
  int n = 0;
  std::int64_t antes_de_la_respuesta = 0;
  for (auto _ : estado) {
    std::string error;
    const auto respuesta = r.pedir(lote(n, estaciones), error);
    if (!respuesta) {
      estado.SkipWithError(error.c_str());
      break;
    }
    ++n;
    const auto fin = ultimo_byte(r.impresoras(), static_cast<std::size_t>(n));
    if (!fin) {
      estado.SkipWithError("una comanda no llegó a su impresora");
      break;
    }
    // The printing runs off the request: it may finish before the answer reaches the register.
    if (*fin < *respuesta) ++antes_de_la_respuesta;
    estado.SetIterationTime(std::max(0.0, segundos(*fin - *respuesta)));
  }
  estado.counters["antes_de_la_respuesta"] = static_cast<double>(antes_de_la_respuesta);
}

bool enviar_directo(std::uint16_t puerto, const std::string& bytes) {
  const int fd = velantro::pruebas::conectar_tcp("127.0.0.1", puerto);
  if (fd < 0) return false;
  const bool ok = velantro::pruebas::enviar_todo(fd, bytes);
  ::close(fd);
  return ok;
}

// The same tickets, taken from one order printed by the hub, sent by a plain client.
void BM_tcp_directo(benchmark::State& estado) {
  const int estaciones = static_cast<int>(estado.range(0));
  Restaurante r(estaciones);
  std::string error;
  std::vector<std::string> tickets;
  if (!r.pedir(lote(0, estaciones), error)) {
    estado.SkipWithError(error.c_str());
    return;
  }
  if (!ultimo_byte(r.impresoras(), 1, &tickets)) {
    estado.SkipWithError("una comanda no llegó a su impresora");
    return;
  }
  std::size_t n = 1;
  for (auto _ : estado) {
    const auto inicio = Reloj::now();
    for (std::size_t i = 0; i < tickets.size(); ++i)
      if (!enviar_directo(r.impresoras()[i].puerto(), tickets[i])) {
        estado.SkipWithError("la impresora rechazó la conexión");
        return;
      }
    ++n;
    const auto fin = ultimo_byte(r.impresoras(), n);
    if (!fin) {
      estado.SkipWithError("un ticket no llegó a su impresora");
      return;
    }
    estado.SetIterationTime(segundos(*fin - inicio));
  }
  std::size_t total = 0;
  for (const auto& t : tickets) total += t.size();
  estado.counters["bytes"] = static_cast<double>(total);
}

BENCHMARK(BM_hub)->Arg(1)->Arg(5)->Iterations(ITERACIONES)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tcp_directo)->Arg(1)->Arg(5)->Iterations(ITERACIONES)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The hub's temporary folder on tmpfs, so the store's flushes do not hide the printing path.
  if (std::filesystem::is_directory("/dev/shm")) ::setenv("TMPDIR", "/dev/shm", 1);
  benchmark::Initialize(&argc, argv);
  velantro::banco::Reportero reportero;
  benchmark::RunSpecifiedBenchmarks(&reportero);
  benchmark::Shutdown();
  std::printf("Respuesta de POST /api/ops al último byte de la comanda (por pedido):\n");
  for (const char* n : {"1", "5"}) {
    const std::string sufijo = std::string("/") + n + "/iterations:" + std::to_string(ITERACIONES) + "/manual_time";
    const double hub = reportero.real("BM_hub" + sufijo), directo = reportero.real("BM_tcp_directo" + sufijo);
    std::printf("  %s estación(es): hub %8.1f us   TCP directo %8.1f us   razón %s\n", n, hub, directo,
                velantro::banco::razon(hub, directo).c_str());
  }
  return 0;
}
