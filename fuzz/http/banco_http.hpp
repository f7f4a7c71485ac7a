// One whole request through the hub without the socket: raw bytes, the network layer's request
// reading with its limits, the router with the access layer and the real handlers, over one hub
// state made at first use (a seeded register in a temporary folder, an approved and a pending
// device, a live owner's session) and kept for the process: what a request changes stays.
#pragma once
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "acceso/control_acceso.hpp"
#include "acceso/sesiones.hpp"
#include "api/rutas.hpp"
#include "bd/almacen.hpp"
#include "comun/canal.hpp"
#include "comun/cripto.hpp"
#include "comun/tiempo.hpp"
#include "config/config.hpp"
#include "estado/estado.hpp"
#include "identidad/guardada.hpp"
#include "red/lectura.hpp"
#include "red/servidor.hpp"

namespace velantro::fuzz {

// The tokens the seeds send: the approved device's, the pending one's, the owner's session.
inline constexpr std::string_view TOKEN_APROBADO = "a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0a0";
inline constexpr std::string_view TOKEN_PENDIENTE = "b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1b1";
inline constexpr std::string_view TOKEN_SESION = "c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2c2";
inline constexpr std::string_view APARATO_APROBADO = "tableta-aprobada";

// The input's first byte picks the peer.
struct Par {
  const char* ip;
  bool caja;  // the main register itself
};
inline constexpr std::array<Par, 4> PARES{
    {{"127.0.0.1", true}, {"::1", true}, {"::ffff:127.0.0.1", false}, {"192.168.1.50", false}}};

// A pipelined input is read as this many requests at most.
inline constexpr int MAX_PETICIONES = 4;

struct Intercambio {
  Peticion peticion;                // as the reader gave it (the head once read whole) and the layers left it
  Respuesta respuesta;              // the final one, deferred answers completed
  bool leida = false;               // the reader took the request whole
  bool cabeza = false;              // the head was read whole
  bool propia = false;              // answered by the reader itself (431, 413, 400)
  std::set<std::string> aprobados;  // the devices approved before the request
  std::string falla;                // what went wrong on the way (a handler threw, no answer came)
};

class BancoHttp {
 public:
  static BancoHttp& uno() {
    static BancoHttp banco;
    return banco;
  }
  BancoHttp(const BancoHttp&) = delete;
  BancoHttp& operator=(const BancoHttp&) = delete;
  ~BancoHttp() {
    router_.reset();
    hub_.reset();
    std::error_code ec;
    std::filesystem::remove_all(carpeta_, ec);
  }

  EstadoHub& estado() { return *hub_; }
  const Router& router() const { return *router_; }
  const std::filesystem::path& carpeta() const { return carpeta_; }

  std::vector<Intercambio> atender(std::string_view entrada) {
    std::vector<Intercambio> hechos;
    if (entrada.empty()) return hechos;
    const Par& par = PARES[static_cast<unsigned char>(entrada[0]) % PARES.size()];
    entrada.remove_prefix(1);
    boost::beast::flat_buffer buffer;
    if (!entrada.empty()) {
      auto destino = buffer.prepare(entrada.size());
      std::memcpy(destino.data(), entrada.data(), entrada.size());
      buffer.commit(entrada.size());
    }
    for (int n = 0; n < MAX_PETICIONES && buffer.size() > 0; ++n) {
      red::LectorPeticion lector(*router_, red::OpcionesRed{}.limite_cabecera);
      Peticion base;
      base.ip_par = par.ip;
      base.puerto_par = 50123;
      Intercambio x;
      x.aprobados = aprobados();
      contener_respaldos();
      if (!una(lector, buffer, std::move(base), x)) break;
      const bool seguir = x.leida && lector.mantener() && !x.respuesta.websocket && x.falla.empty();
      hechos.push_back(std::move(x));
      if (!seguir) break;
    }
    return hechos;
  }

  const Par& par_de(std::string_view entrada) const {
    return PARES[entrada.empty() ? 0 : static_cast<unsigned char>(entrada[0]) % PARES.size()];
  }

 private:
  BancoHttp() {
    spdlog::set_level(spdlog::level::off);
    std::string plantilla = (std::filesystem::temp_directory_path() / "velantro-fuzz-http-XXXXXX").string();
    if (!mkdtemp(plantilla.data())) fallar("mkdtemp");
    carpeta_ = plantilla;
    const auto datos = carpeta_ / "datos";
    const auto web = carpeta_ / "web";
    std::filesystem::create_directories(datos);
    std::filesystem::create_directories(web / "assets");
    escribir(web / "index.html", "<!doctype html><title>Velantro</title><script src=\"/assets/app.js\"></script>");
    escribir(web / "assets" / "app.js", "console.log('velantro');\n");

    hub_ = std::make_shared<EstadoHub>();
    EstadoHub& h = *hub_;
    h.carpeta_datos = datos;
    h.carpeta_web = web;
    h.canal = Canal::crear(512);
    h.reloj = ahora_ms;
    std::array<std::uint8_t, 32> semilla{};
    for (std::size_t i = 0; i < semilla.size(); ++i) semilla[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const Identidad id = identidad_de(semilla, 1'772'913'930'000);
    h.llave_publica = id.llave_publica;
    h.id_instalacion = id.id_instalacion;
    h.llave_firma = id.llave;
    // Every outside service at a loopback port; the target runs where nothing else is reachable.
    const std::string nadie = "http://127.0.0.1:9";
    h.servicios.entorno = VariablesEntorno{{"VELANTRO_BANXICO_URL", nadie},
                                           {"VELANTRO_CORREO_URL", nadie},
                                           {"VELANTRO_PANEL_URL", nadie},
                                           {"VELANTRO_WHATSAPP_URL", nadie}};
    h.servicios.correo = h.servicios.whatsapp = h.servicios.tipo_cambio = h.servicios.timbrado = h.servicios.nube =
        h.servicios.proveedor = std::chrono::milliseconds(500);

    auto c = bd::abrir_registro(datos);
    if (!c) fallar("registro.db: " + c.error().mensaje);
    (void)c->ejecutar("pragma synchronous=off");
    *h.bd.bloquear() = std::move(*c);

    Config config;
    config.id_instalacion = h.id_instalacion;
    const std::int64_t ahora = ahora_ms();
    config.aparatos = {Aparato{std::string(APARATO_APROBADO), "Tableta de la barra", sha256_hex(TOKEN_APROBADO), ahora,
                               ahora, true, ""},
                       Aparato{"tableta-pendiente", "Tableta nueva", sha256_hex(TOKEN_PENDIENTE), ahora, 0, false, ""}};
    if (!guardar_config(config, datos)) fallar("caja.json");
    *h.config.bloquear() = std::move(config);
    (*h.sesiones.bloquear())[sha256_hex(TOKEN_SESION)] =
        SesionEmp{"e-duena", "Rosa", {"admin"}, true, ahora + 1000 * DURACION_SESION_MS};

    router_.emplace(armar_router(hub_));
    // The register, seeded the way the first run does it, then a table and a dish by the owner.
    sembrar("/api/sembrar", "", R"({"de":"caja","ops":[
      {"tabla":"ajustes","tipo":"upsert","filas":[{"id":"unico","datos":{
        "negocio":{"nombreComercial":"La Fonda"},"seguridad":{"codigoAutorizacion":"4321"},"codigoPanelVentas":"8642",
        "impresoras":[{"ip":"127.0.0.1","puerto":9,"ancho":32}]}}]},
      {"tabla":"empleados","tipo":"upsert","filas":[
        {"id":"e-duena","datos":{"nombre":"Rosa","zonas":["admin"],"esDueno":true,"codigo":"1234"}},
        {"id":"e-luis","datos":{"nombre":"Luis","zonas":["comedor"],"codigo":"5678"}}]},
      {"tabla":"estaciones","tipo":"upsert","filas":[{"id":"cocina","datos":{"nombre":"Cocina"}}]}]})");
    sembrar("/api/ops", std::string(TOKEN_SESION), R"({"de":"caja","idLote":"lote-inicial","ops":[
      {"tabla":"mesas","tipo":"upsert","filas":[{"id":"m1","datos":{"nombre":"Mesa 1","orden":1}}]},
      {"tabla":"productos","tipo":"upsert","filas":[{"id":"p1","datos":{"nombre":"Tacos","precio":85}}]}]})");
  }

  [[noreturn]] static void fallar(const std::string& que) {
    std::fprintf(stderr, "fuzz http: the hub state could not be made: %s\n", que.c_str());
    std::abort();
  }

  static void escribir(const std::filesystem::path& ruta, std::string_view texto) {
    std::FILE* f = std::fopen(ruta.c_str(), "wb");
    if (!f || std::fwrite(texto.data(), 1, texto.size(), f) != texto.size() || std::fclose(f) != 0)
      fallar("escribir " + ruta.string());
  }

  void sembrar(std::string_view ruta, const std::string& sesion, std::string_view cuerpo) {
    std::string bytes(1, '\0');  // the main register
    bytes += "POST " + std::string(ruta) + " HTTP/1.1\r\nHost: 127.0.0.1:8765\r\nContent-Type: application/json\r\n";
    if (!sesion.empty()) bytes += "x-sesion: " + sesion + "\r\n";
    bytes += "Content-Length: " + std::to_string(cuerpo.size()) + "\r\n\r\n";
    bytes += cuerpo;
    auto hechos = atender(bytes);
    if (hechos.size() != 1 || hechos[0].respuesta.estado != 200)
      fallar(std::string(ruta) + " answered " +
             (hechos.empty() ? std::string("nothing")
                             : std::to_string(hechos[0].respuesta.estado) + " " + hechos[0].respuesta.cuerpo));
  }

  std::set<std::string> aprobados() {
    std::set<std::string> r;
    for (const auto& a : *aparatos_vigentes(*hub_))
      if (a.aprobado) r.insert(a.id);
    return r;
  }

  // The owner may choose any backup folder; a fuzzed one is put back inside the temporary folder
  // before each request, so no input writes or prunes files elsewhere.
  void contener_respaldos() {
    hub_->config.con([&](Config& c) {
      if (!c.carpeta_respaldo) return;
      const auto elegida = std::filesystem::path(*c.carpeta_respaldo).lexically_normal();
      const auto dentro = elegida.string().starts_with((carpeta_ / "respaldos-elegidos").string() + "/");
      if (!dentro || c.carpeta_respaldo->find("..") != std::string::npos)
        c.carpeta_respaldo = (carpeta_ / "respaldos-elegidos" / "uno").string();
    });
  }

  // One request: false when the input held none (the peer closed before a byte of it).
  bool una(red::LectorPeticion& lector, boost::beast::flat_buffer& buffer, Peticion base, Intercambio& x) {
    using Paso = red::LectorPeticion::Paso;
    auto paso = lector.poner(buffer);
    std::optional<Respuesta> r;
    try {
      for (int pasos = 0; !r; ++pasos) {
        if (pasos > 8) {
          x.falla = "the reader never finished the request";
          r = Respuesta{};
          break;
        }
        switch (paso) {
          case Paso::falta:
            paso = lector.sin_mas_datos();  // the input is all the peer sends
            break;
          case Paso::revisar: {
            x.peticion = lector.peticion(base);
            x.cabeza = true;
            if (auto no = router_->revisar_cabeza(x.peticion))
              r = std::move(*no);
            else
              paso = lector.seguir(x.peticion.politica.limite_cuerpo);
            break;
          }
          case Paso::cuerpo: paso = lector.poner(buffer); break;
          case Paso::lista:
            x.peticion = lector.peticion(base);
            x.cabeza = x.leida = true;
            r = router_->atender(x.peticion);
            break;
          case Paso::rechazo: {
            x.peticion = lector.peticion(base);
            x.cabeza = !x.peticion.metodo.empty();
            x.propia = true;
            const auto rechazo = lector.rechazo();
            r = router_->atender_con(x.peticion, [&](Peticion&) { return texto_plano(rechazo.estado, rechazo.texto); });
            break;
          }
          case Paso::cerrada: return false;
        }
      }
      std::optional<Respuesta> final;
      completar(std::move(*r), [&](Respuesta f) { final = std::move(f); });
      if (!final) {
        x.falla = "a deferred answer never came";
        final = Respuesta{};
      }
      x.respuesta = std::move(*final);
    } catch (const std::exception& e) {
      x.falla = std::string("a handler threw: ") + e.what();
    }
    return true;
  }

  std::filesystem::path carpeta_;
  Hub hub_;
  std::optional<Router> router_;
};

}  // namespace velantro::fuzz
