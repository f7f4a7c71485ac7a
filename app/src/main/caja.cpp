// velantro-caja: the main register's desktop program. The hub runs in this process; the window
// shows the hub's own page; the tray keeps the program when the window is closed.
//   velantro-caja [--web DIR] [--silencioso]
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "acceso/lan.hpp"
#include "arranque/arranque.hpp"
#include "comun/archivos.hpp"
#include "comun/proveedor.hpp"
#include "estado/servicios.hpp"
#include "http/archivos_web.hpp"
#include "icono_generado.hpp"
#include "main/actualizacion/paquete.hpp"
#include "main/arranque.hpp"
#include "main/comandos.hpp"
#include "plataforma/plataforma.hpp"
#include "plataforma/sistema.hpp"
#include "respaldos/respaldos.hpp"

namespace {

using namespace velantro;
using namespace velantro::caja;
namespace fs = std::filesystem;

std::atomic<plataforma::Escritorio*> escritorio_activo{nullptr};

// What a fatal error takes down before the process ends: the hub through its own stop (its
// tasks joined, its listeners closed) and the single-instance socket, so that nothing is left
// half-written or stale in the data and runtime folders.
struct Limpieza {
  Hub hub;
  std::unique_ptr<plataforma::Instancia> instancia;
};
Limpieza limpieza;

[[noreturn]] void fatal(const std::string& texto) {
  std::cerr << texto << std::endl;
  if (limpieza.hub) detener_hub(*limpieza.hub);
  limpieza.instancia.reset();
  std::fflush(nullptr);
  std::_Exit(1);
}

// Show it, restore it, focus it; a second start and the tray's "abrir" both end here.
void traer_ventana() {
  auto* e = escritorio_activo.load();
  if (!e) return;
  e->mostrar();
  e->restaurar();
  e->enfocar();
}

fs::path escribir_icono(const fs::path& datos) {
  const fs::path carpeta = datos / "iconos";
  std::error_code ec;
  fs::create_directories(carpeta, ec);
  const fs::path ruta = carpeta / "velantro.svg";
  const fs::path tmp = carpeta / ".velantro.svg.tmp";
  if (escribir_y_sincronizar(tmp, generado::ICONO_SVG, 0644)) (void)renombrar_y_sincronizar(tmp, ruta);
  return ruta;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> originales(argv, argv + argc);
  auto args = leer_argumentos_caja(std::vector<std::string>(originales.begin() + 1, originales.end()));
  if (!args) {
    std::cerr << "uso: velantro-caja [--web DIR] [--silencioso]\n";
    return 2;
  }
  spdlog::set_default_logger(spdlog::stderr_color_mt("velantro"));
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((!x || !*x) && (!w || !*w)) fatal(std::string(SIN_PANTALLA));
  // The display first: without one the program ends before anything touches the data folder.
  auto escritorio = plataforma::escritorio_linux(argc, argv);
  if (!escritorio) fatal("error al iniciar Velantro: " + escritorio.error().mensaje);
  plataforma::Escritorio& e = **escritorio;
  // A logout's SIGTERM, or Ctrl-C, ends the program as "salir" does (the end of main below).
  e.al_pedir_fin([&e] { e.terminar(); });

  // Read now: after an update replaces the file, /proc/self/exe names the old one.
  auto programa = plataforma::ruta_programa();
  if (!programa) fatal("carpeta de datos: /proc/self/exe: " + programa.error().mensaje);
  const auto variables = plataforma::variables_del_proceso();
  auto datos = plataforma::carpeta_datos(variables);
  if (!datos) fatal("carpeta de datos: " + datos.error().mensaje);
  if (auto c = crear_carpeta_datos(*datos); !c)
    fatal("carpeta de datos: " + datos->string() + ": " + c.error().mensaje);

  // A second start hands over its arguments and ends before any window or hub exists.
  auto carpeta_instancia = plataforma::carpeta_instancia(variables);
  if (!carpeta_instancia) fatal("error al iniciar Velantro: " + carpeta_instancia.error().mensaje);
  std::error_code ec;
  plataforma::Entrega entrega{originales, fs::current_path(ec).string()};
  auto instancia = plataforma::Instancia::tomar(
      *carpeta_instancia, entrega, [](plataforma::Entrega) { plataforma::en_hilo_principal(traer_ventana); });
  if (!instancia) fatal("error al iniciar Velantro: " + instancia.error().mensaje);
  if (std::holds_alternative<plataforma::Instancia::Entregada>(*instancia)) return 0;
  limpieza.instancia = std::move(std::get<std::unique_ptr<plataforma::Instancia>>(*instancia));

  // The hub starts on its own thread while the toolkit and the window (which loads nothing yet)
  // are made; the event loop does not run until the hub listens.
  OpcionesHub opciones;
  opciones.carpeta_datos = *datos;
  opciones.carpeta_web = args->web.value_or(VELANTRO_WEB_DIST);
  if (!args->web) opciones.archivos_web = archivos_web_incluidos();
  if (args->ca) opciones.servicios.ca = *args->ca;
  std::optional<Resultado<Hub>> iniciado;
  std::thread arranque_hub([&] { iniciado = iniciar_hub(std::move(opciones)); });
  // Main is the only way out from here on, and the hub's start is waited for first.

  // Set once the hub listens; nothing below reads them before: the page is loaded after that.
  Hub hub;
  std::uint16_t puerto = 0;
  Contexto contexto;
  contexto.carpeta_datos = *datos;
  contexto.puerto = [&puerto] { return puerto; };
  contexto.ip = [&hub] { return ip_lan(*hub).value_or(""); };
  contexto.enlace = [&hub] { return enlace_invitacion(*hub); };
  contexto.carpeta_respaldos = [&hub] { return carpeta_respaldos(*hub); };
  contexto.revelar = [&e](const fs::path& c) { return e.revelar_carpeta(c); };
  contexto.elegir_carpeta = [&e](std::function<void(std::optional<std::string>)> listo) {
    e.elegir_carpeta(std::move(listo));
  };

  const fs::path icono = escribir_icono(*datos);
  plataforma::OpcionesVentana ov;
  ov.titulo = TITULO_VENTANA;
  ov.ancho = ANCHO;
  ov.alto = ALTO;
  ov.ancho_minimo = ANCHO_MINIMO;
  ov.alto_minimo = ALTO_MINIMO;
  ov.lugar = lugar_ventana(e.area_de_trabajo());
  ov.datos_vista = *datos / "vista";
  ov.script_inicial = script_puente();
  ov.nombre_puente = NOMBRE_PUENTE;
  ov.al_llamar = [contexto](plataforma::LlamadaPuente ll) { atender_puente(contexto, std::move(ll)); };
  ov.decidir = [&puerto](std::string_view uri) { return decidir_navegacion(uri, puerto); };
  auto ventana = e.crear_ventana(ov, icono);

  arranque_hub.join();
  if (!*iniciado) fatal("no se pudo iniciar la caja principal (¿puerto ocupado?): " + iniciado->error().mensaje);
  hub = **iniciado;
  limpieza.hub = hub;
  puerto = puerto_hub(*hub);
  if (!ventana) fatal("error al iniciar Velantro: " + ventana.error().mensaje);

  const std::string llave = args->llave_actualizacion.value_or(proveedor().actualizacion_llave);
  if (tarea_actualizacion_habilitada(hub->servicios, llave)) {
    auto k = leer_llave_minisign_base64(llave);
    if (!k) {
      spdlog::error("llave de actualización no válida: {}", k.error().mensaje);
    } else {
      OpcionesPaquete op;
      op.url_manifiesto = variable_entorno(hub->servicios, VARIABLE_ACTUALIZACION)
                              .value_or(args->url_actualizacion.value_or(proveedor().actualizacion_url));
      op.llave = *k;
      op.servicios = hub->servicios;
      op.carpeta_datos = *datos;
      op.programa = *programa;
      op.argumentos = originales;
      op.antes_de_reiniciar = [hub] { detener_hub(*hub); };
      hub->actualizacion.con([](EstadoActualizacion& a) { a.estado = "sin-revisar"; });
      std::thread([hub, op = std::move(op)]() mutable {
        ActualizadorPaquete actualizador(std::move(op));
        revisar_actualizaciones(hub->actualizacion, entorno_del_hub(*hub), actualizador);
      }).detach();
    }
  }

  escritorio_activo = &e;
  e.navegar("http://127.0.0.1:" + std::to_string(puerto) + "/");
  e.mostrar();

  if (auto r = plataforma::escribir_autoinicio(variables, *programa); !r)
    spdlog::warn("no se pudo registrar el inicio con la sesión: {}", r.error().mensaje);

  plataforma::OpcionesBandeja ob;
  ob.id = std::string(plataforma::ID_APLICACION);
  ob.titulo = TITULO_BANDEJA;
  ob.icono = icono;
  ob.elementos = menu_bandeja();
  ob.activar = "abrir";
  ob.al_elegir = [&e, hub](std::string_view id) {
    if (id == "abrir") {
      traer_ventana();
    } else if (id == "enlace") {
      const std::string enlace = enlace_invitacion(*hub);
      e.mostrar();
      e.enfocar();
      e.ejecutar_script(script_enlace(enlace));
    } else if (id == "salir") {
      e.terminar();
    }
  };
  if (auto r = e.crear_bandeja(ob); !r) fatal("error al iniciar Velantro: " + r.error().mensaje);

  std::cout << "escuchando en http://127.0.0.1:" << puerto << "/" << std::endl;
  e.ciclo();
  // "salir", SIGTERM or SIGINT: the hub stops, the port is free, the socket is removed and the
  // lock goes with the process.
  escritorio_activo = nullptr;
  detener_hub(*hub);
  limpieza.instancia.reset();
  std::fflush(nullptr);
  std::_Exit(0);
}
