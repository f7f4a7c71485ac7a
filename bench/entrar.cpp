// POST /api/entrar over loopback with 40 active employees whose codes are stored as PBKDF2
// secrets. The reference is one code check (one PBKDF2 run) measured in the same run:
//  (a) a repeat login on the same device checks the employee who logged in there last first,
//      so it should cost about one check (bound: 3 checks);
//  (b) a cold login of the last employee in stored order checks every code, spread over the
//      verification workers (bound: ceil(40 / workers) + 1 checks). On a busy machine the
//      workers share their cores, so the same 40 checks on as many plain threads are measured
//      too, as the reference of what the cores give right now.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "comun/cripto.hpp"
#include "comun/json.hpp"
#include "comun/verificador.hpp"
#include "razon.hpp"
#include "reglas/secretos.hpp"
#include "soporte/cliente_http.hpp"
#include "soporte/documentos.hpp"
#include "soporte/hub_prueba.hpp"

namespace {

using namespace velantro;
using namespace std::chrono;
using pruebas::ConexionHttp;
using pruebas::HubPrueba;

constexpr int EMPLEADOS = 40;
constexpr int VUELTAS = 15;
constexpr const char* TOKEN_APARATO = "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee";

std::string codigo_de(int i) { return std::to_string(4000 + i); }

double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <class F>
double medir_ms(F&& f) {
  const auto inicio = steady_clock::now();
  f();
  return duration<double, std::milli>(steady_clock::now() - inicio).count();
}

void preparar(HubPrueba& caja) {
  caja.estado().bd.con([](bd::Conexion& c) {
    for (int i = 0; i < EMPLEADOS; ++i) {
      const std::string id = "e" + std::to_string(i);
      const Json datos{{"id", id},
                       {"nombre", "Empleado " + std::to_string(i)},
                       {"zonas", {"comedor"}},
                       {"activo", true},
                       {"codigo", hash_secreto(codigo_de(i))}};
      (void)pruebas::sembrar_documento(c, "empleados", id, datos, i);  // stored order: e0 first, e39 last
    }
  });
  caja.estado().config.con([&](Config& c) {
    c.aparatos.push_back(Aparato{"tab-banco", "Banco", sha256_hex(TOKEN_APARATO), 1, 1, true, ""});
    publicar_aparatos(*caja.hub(), c.aparatos);
  });
}

bool entrar(ConexionHttp& con, const std::string& codigo, bool con_aparato) {
  pruebas::CabecerasHttp cab{{"content-type", "application/json"}};
  if (con_aparato) cab.emplace_back("x-enlace", TOKEN_APARATO);
  auto r = con.pedir("POST", "/api/entrar", Json{{"codigo", codigo}}.dump(), cab);
  return r && r->estado == 200;
}

}  // namespace

int main() {
  HubPrueba caja;
  preparar(caja);
  auto con = ConexionHttp::abrir("127.0.0.1", caja.puerto());
  if (!con) {
    std::printf("no se pudo conectar con el hub\n");
    return 1;
  }

  // The reference: one check of the last employee's stored secret.
  const std::string guardado = hash_secreto(codigo_de(EMPLEADOS - 1));
  std::vector<double> una;
  for (int i = 0; i < VUELTAS; ++i)
    una.push_back(medir_ms([&] { (void)verificar_codigo(guardado, codigo_de(EMPLEADOS - 1)); }));
  const double t_una = mediana(una);

  const std::string ultimo = codigo_de(EMPLEADOS - 1);
  // (b) cold: no device, so nothing is checked first and the last of 40 is the worst case.
  std::vector<double> frio;
  bool fallo = false;
  for (int i = 0; i < VUELTAS; ++i) frio.push_back(medir_ms([&] { fallo |= !entrar(*con, ultimo, false); }));
  // (a) repeat: the same employee again on the same device.
  fallo |= !entrar(*con, ultimo, true);
  std::vector<double> repetido;
  for (int i = 0; i < VUELTAS; ++i) repetido.push_back(medir_ms([&] { fallo |= !entrar(*con, ultimo, true); }));

  const unsigned trabajadores = hilos_verificacion();
  std::vector<std::string> todos;
  for (int i = 0; i < EMPLEADOS; ++i) todos.push_back(hash_secreto(codigo_de(i)));
  std::vector<double> paralelo;
  for (int v = 0; v < VUELTAS; ++v) {
    paralelo.push_back(medir_ms([&] {
      std::atomic<int> siguiente{0};
      std::vector<std::thread> hilos;
      for (unsigned t = 0; t < trabajadores; ++t)
        hilos.emplace_back([&] {
          for (int i; (i = siguiente.fetch_add(1)) < EMPLEADOS;) (void)verificar_codigo(todos[i], ultimo);
        });
      for (auto& h : hilos) h.join();
    }));
  }
  const double t_paralelo = mediana(paralelo);
  const double cota_frio = std::ceil(static_cast<double>(EMPLEADOS) / trabajadores) + 1;
  const double t_frio = mediana(frio), t_rep = mediana(repetido);
  std::printf("POST /api/entrar, %d empleados activos, loopback (medianas de %d)\n", EMPLEADOS, VUELTAS);
  std::printf("  referencia: una verificación PBKDF2           %8.2f ms\n", t_una);
  std::printf("  (a) repetido en el mismo aparato             %8.2f ms  razon %s\n", t_rep,
              velantro::banco::razon(t_rep, t_una, 3).c_str());
  std::printf("  (b) en frío, el último de %d, %u trabajadores %8.2f ms  razon %s\n", EMPLEADOS, trabajadores, t_frio,
              velantro::banco::razon(t_frio, t_una, cota_frio).c_str());
  std::printf("  referencia: las %d verificaciones en %u hilos  %8.2f ms  (b) contra ella: razon %s\n", EMPLEADOS,
              trabajadores, t_paralelo, velantro::banco::razon(t_frio, t_paralelo).c_str());
  if (fallo) std::printf("  (hubo inicios de sesión rechazados)\n");
  return 0;
}
