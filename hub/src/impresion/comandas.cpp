/*
 * Turns newly upserted pending orders into one ESC/POS ticket per station and sends each to that
 * station's network printer. imprimir_comandas drives it: it collects pointers to the pending
 * rows, copies settings, stations and connected zones out from under their locks, lets
 * planear_comandas choose printers and render bytes, then hands each Comanda to imprimir_comanda.
 * The row pointers refer into the caller's operations, which must stay alive until planning ends;
 * a Comanda owns its data. Sending reports through a callback, and a failure becomes a notice to
 * users.
 */
#include "impresion/comandas.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <utility>

#include "bd/almacen.hpp"
#include "comun/tiempo.hpp"
#include "estado/estado.hpp"
#include "estado/eventos.hpp"
#include "impresion/ticket.hpp"

namespace velantro {

namespace {

// A member of another type counts as missing: a numeric mesaNombre gives the default, not its
// digits.
std::string texto_o(const Json& v, std::string_view nombre, std::string_view defecto) {
  const Json* m = buscar_miembro(v, nombre);
  return m && m->is_string() ? m->get<std::string>() : std::string(defecto);
}

bool es_texto_igual(const Json& v, std::string_view nombre, std::string_view valor) {
  const Json* m = buscar_miembro(v, nombre);
  return m && m->is_string() && m->get_ref<const std::string&>() == valor;
}

// Only the literal `true` counts.
bool es_verdadero(const Json& v, std::string_view nombre) {
  const Json* m = buscar_miembro(v, nombre);
  return m && m->is_boolean() && m->get<bool>();
}

// Not the opposite of es_verdadero: a missing or non-boolean member is neither. That is why a
// printer without "activa" still counts as active in planear_comandas.
bool es_falso(const Json& v, std::string_view nombre) {
  const Json* m = buscar_miembro(v, nombre);
  return m && m->is_boolean() && !m->get<bool>();
}

// A whole value as an integer; any other in the shortest fixed form that reads back the same.
std::string texto_cantidad(const Json& pedido) {
  const Json* c = buscar_miembro(pedido, "cantidad");
  if (!c || !c->is_number()) return "1";
  if (c->is_number_unsigned()) return std::to_string(c->get<std::uint64_t>());
  if (c->is_number_integer()) return std::to_string(c->get<std::int64_t>());
  const double d = c->get<double>();
  if (d == 0) return "0";  // also -0
  // Even the longest fixed form of a double fits in 400 characters, so r.ec is not consulted. 1.50
  // prints as "1.5" and 2.0 as "2".
  char bufer[400];
  const auto r = std::to_chars(bufer, bufer + sizeof bufer, d, std::chars_format::fixed);
  return std::string(bufer, r.ptr);
}

void agregar(Ticket& t, std::initializer_list<std::uint8_t> bytes) { t.bytes.insert(t.bytes.end(), bytes); }

const date::time_zone* zona_del_equipo() {
  try {
    return date::current_zone();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Settings and stations under the database lock, held for these two reads only.
void leer_ajustes_y_estaciones(EstadoHub& hub, Json& ajustes, std::vector<Json>& estaciones) {
  // A read that finds nothing leaves the output as the caller passed it. With no stations,
  // planear_comandas produces no tickets.
  hub.bd.con([&](bd::Conexion& c) {
    if (auto a = bd::leer_documento(c, "ajustes", "unico"); a && *a) ajustes = std::move(**a);
    if (auto s = bd::preparar_de_tabla(c, bd::SQL_LEER_TABLA, "estaciones"))
      estaciones = bd::documentos_de_consulta(*s);
  });
}

}  // namespace

std::uint16_t puerto_de(const Json& impresora) {
  const Json* p = buscar_miembro(impresora, "puerto");
  // A negative, fractional or text port falls through to PUERTO_IMPRESORA; 9100.0 is a
  // floating-point value and does too.
  if (p && p->is_number_unsigned()) return static_cast<std::uint16_t>(p->get<std::uint64_t>());
  if (p && p->is_number_integer() && p->get<std::int64_t>() >= 0)
    return static_cast<std::uint16_t>(p->get<std::int64_t>());
  return PUERTO_IMPRESORA;
}

bool filtro_pendiente(const Json& datos) {
  if (!datos.is_object() || !es_texto_igual(datos, "estado", "pendiente") || es_verdadero(datos, "cancelado"))
    return false;
  const Json* impreso = buscar_miembro(datos, "impreso");
  // Any value other than null, even false, means the order is not pending.
  return !impreso || impreso->is_null();
}

// Call repeatedly with the same cursor until it returns null. The row index advances before a
// match is returned, so the next call resumes just after it; moving to another operation resets
// the index to 0, also when an operation is skipped.
const Json* siguiente_pedido_pendiente(std::span<const Operacion> operaciones, CursorPendientes& cursor) {
  for (; cursor.operacion < operaciones.size(); ++cursor.operacion, cursor.fila = 0) {
    const Operacion& op = operaciones[cursor.operacion];
    if (op.tabla != "pedidos" || op.tipo != TIPO_UPSERT || !op.filas) continue;
    while (cursor.fila < op.filas->size()) {
      const Json& datos = (*op.filas)[cursor.fila++].datos;
      if (filtro_pendiente(datos)) return &datos;
    }
  }
  return nullptr;
}

std::vector<const Json*> pedidos_de_estacion(const std::vector<const Json*>& pendientes, std::string_view estacion_id) {
  std::vector<const Json*> r;
  for (const Json* p : pendientes)
    if (es_texto_igual(*p, "estacionId", estacion_id)) r.push_back(p);
  return r;
}

// Names compare as text, byte by byte, so table "10" comes before "2". The stable sort keeps
// orders of the same table and account in their incoming order.
void ordenar_comandas(std::vector<const Json*>& pedidos) {
  const auto clave = [](const Json* p) {
    return std::make_pair(texto_o(*p, "mesaNombre", ""), texto_o(*p, "cuentaNombre", ""));
  };
  std::stable_sort(pedidos.begin(), pedidos.end(), [&](const Json* a, const Json* b) { return clave(a) < clave(b); });
}

// Maps the paper width, given as text, to characters per line: "58" and "+58" give 32, "80" gives
// 48. Missing, non-text or malformed values such as "58mm" give 48.
std::size_t columnas_de_ancho(const Json& impresora) {
  const Json* a = buscar_miembro(impresora, "ancho");
  if (!a || !a->is_string()) return 48;
  std::string_view t = a->get_ref<const std::string&>();
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return 48;
  unsigned valor = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return 48;
    valor = valor * 10 + static_cast<unsigned>(c - '0');
    // Checked at each digit, so a long run of digits stops here before valor can overflow.
    if (valor > 255) return 48;
  }
  return valor < 80 ? 32 : 48;
}

std::string fecha_comanda(std::int64_t ms, const date::time_zone* zona) {
  using namespace std::chrono;
  // Rounds down, so 12:34:59 prints as 12:34.
  const date::sys_time<minutes> instante = floor<minutes>(date::sys_time<milliseconds>(milliseconds(ms)));
  if (!zona) zona = zona_del_equipo();
  if (!zona) return date::format("%d/%m/%Y %H:%M", instante);  // no time-zone data: UTC
  try {
    return date::format("%d/%m/%Y %H:%M", date::make_zoned(zona, instante).get_local_time());
  } catch (const std::exception&) {
    return date::format("%d/%m/%Y %H:%M", instante);
  }
}

std::vector<std::uint8_t> armar_comanda(const Json& estacion, std::size_t columnas,
                                        const std::vector<const Json*>& pedidos, std::string_view fecha) {
  Ticket t{{}, columnas};
  agregar(t, {0x1B, 0x40});        // initialise
  agregar(t, {0x1B, 0x74, 0x13});  // code table 19: PC858
  agregar(t, {0x1B, 0x61, 0x01});  // centre
  agregar(t, {0x1B, 0x45, 0x01});  // bold
  agregar(t, {0x1D, 0x21, 0x11});  // double width and height
  agregar_texto_ticket(t,
                       fmt::format("{} {}", texto_o(estacion, "icono", ""), texto_o(estacion, "nombre", "Estación")));
  // Size and bold stay in force in the printer until changed, so each is switched off before the
  // plain lines that follow.
  agregar(t, {0x1D, 0x21, 0x00});
  agregar(t, {0x1B, 0x45, 0x00});
  agregar_texto_ticket(t, fecha);
  agregar(t, {0x1B, 0x61, 0x00});  // left
  agregar_separador(t);

  // Sorted as a copy, since the caller's list is const. Grouping below only compares neighbours,
  // so without the sort one account could get its heading several times.
  std::vector<const Json*> orden = pedidos;
  ordenar_comandas(orden);
  std::string anterior;
  bool primero = true;
  for (const Json* p : orden) {
    const std::string grupo =
        fmt::format("MESA {} · {}", texto_o(*p, "mesaNombre", "—"), texto_o(*p, "cuentaNombre", ""));
    if (primero || grupo != anterior) {
      agregar(t, {0x1B, 0x45, 0x01});
      agregar_texto_ticket(t, grupo);
      agregar(t, {0x1B, 0x45, 0x00});
      // Printed with the heading only, so the name comes from the first order of the group.
      agregar_texto_ticket(t, "Mesero: " + texto_o(*p, "capturadoPor", ""));
      anterior = grupo;
      primero = false;
    }
    agregar(t, {0x1D, 0x21, 0x01});  // double height
    agregar(t, {0x1B, 0x45, 0x01});
    agregar_texto_ticket(t, fmt::format("{}x {}", texto_cantidad(*p), texto_o(*p, "productoNombre", "")));
    agregar(t, {0x1B, 0x45, 0x00});
    agregar(t, {0x1D, 0x21, 0x00});
    if (const Json* paquete = buscar_miembro(*p, "dePaquete"); paquete && paquete->is_string())
      agregar_texto_ticket(t, fmt::format("   (de {})", paquete->get_ref<const std::string&>()));
    if (const Json* detalles = buscar_miembro(*p, "detalles"); detalles && detalles->is_array())
      for (const Json& d : *detalles)
        if (d.is_string()) agregar_texto_ticket(t, fmt::format("   \u2022 {}", d.get_ref<const std::string&>()));
  }

  agregar_separador(t);
  agregar(t, {0x1B, 0x42, 0x02, 0x02});  // buzzer
  agregar(t, {0x0A, 0x0A, 0x0A, 0x0A});
  agregar(t, {0x1D, 0x56, 0x42, 0x00});  // feed to the cutter and cut partially
  // A member of a local is not moved implicitly on return; without std::move the bytes would be
  // copied.
  return std::move(t.bytes);
}

std::vector<Comanda> planear_comandas(const std::vector<const Json*>& pendientes, const Json& ajustes,
                                      const std::vector<Json>& estaciones, const std::vector<std::string>& zonas,
                                      std::string_view fecha) {
  // Static so that the reference below has something lasting to bind to when the settings hold no
  // printer list.
  static const Json sin_impresoras = Json::array();
  const Json* lista = buscar_miembro(ajustes, "impresoras");
  const Json& impresoras = lista && lista->is_array() ? *lista : sin_impresoras;

  std::vector<Comanda> comandas;
  for (const Json& estacion : estaciones) {
    const std::string id = texto_o(estacion, "id", "");
    const auto pedidos = pedidos_de_estacion(pendientes, id);
    if (pedidos.empty()) continue;

    const Json* impresora = nullptr;
    for (const Json& i : impresoras)
      if (es_texto_igual(i, "estacionId", id) && !es_falso(i, "activa") && es_texto_igual(i, "marca", "generica")) {
        impresora = &i;
        break;
      }
    if (!impresora) continue;

    const bool mirada = std::ranges::find(zonas, id) != zonas.end();
    // With impresoraActiva the station prints regardless of screens. Otherwise paper is only a
    // backup: kdsActiva and the printer's respaldoKds must both be true and no connection may have
    // this station as its zone. One connected screen for it is enough to suppress the ticket.
    const bool imprime = es_verdadero(estacion, "impresoraActiva") ||
                         (es_verdadero(estacion, "kdsActiva") && !mirada && es_verdadero(*impresora, "respaldoKds"));
    if (!imprime) continue;

    comandas.push_back(Comanda{texto_o(*impresora, "ip", ""), puerto_de(*impresora),
                               armar_comanda(estacion, columnas_de_ancho(*impresora), pedidos, fecha)});
  }
  return comandas;
}

// The fallback calls fin at once with sin_respuesta, so a missing queue takes the same reporting
// path as a silent printer.
EnviarTcp colas_de(const Hub& hub) {
  if (hub->colas_impresion) return hub->colas_impresion;
  // No runtime: nothing can reach a printer.
  return [](EnvioTcp, AlTerminarTcp fin) { fin({FinTcp::sin_respuesta, {}}); };
}

void imprimir_comanda(const Hub& hub, Comanda comanda, const LimitesImpresion& limites, const EnviarTcp& enviar) {
  // Copied first because comanda.ip is moved into the send, while the failure notice still needs
  // the address.
  std::string ip = comanda.ip;
  imprimir_tcp(enviar, std::move(comanda.ip), comanda.puerto, std::move(comanda.bytes), limites,
               [hub, ip = std::move(ip)](Hecho r) {
                 if (r) return;
                 en_trabajadores(*hub, [hub, ip, mensaje = std::move(r.error().mensaje)] {
                   emitir_aviso(*hub,
                                fmt::format("\U0001F5A8\uFE0F No se pudo imprimir la comanda en {}: {}", ip, mensaje));
                 });
               });
}

void imprimir_comandas(const Hub& hub, std::span<const Operacion> operaciones) {
  imprimir_comandas(hub, operaciones, OpcionesComandas{});
}

// Does not mark orders as printed: impreso is only read, so passing the same pending rows again
// prints them again.
void imprimir_comandas(const Hub& hub, std::span<const Operacion> operaciones, const OpcionesComandas& opciones) {
  std::vector<const Json*> pendientes;
  CursorPendientes cursor;
  while (const Json* p = siguiente_pedido_pendiente(operaciones, cursor)) pendientes.push_back(p);
  if (pendientes.empty()) return;  // nothing is read

  Json ajustes;
  std::vector<Json> estaciones;
  leer_ajustes_y_estaciones(*hub, ajustes, estaciones);

  std::vector<std::string> zonas;
  // Only the zone names are copied here, so rendering and sending happen after this access ends.
  hub->conexiones.con([&](const std::map<std::string, std::string>& c) {
    for (const auto& [_, zona] : c) zonas.push_back(zona);
  });

  // Read once, so all tickets of this batch carry the same time.
  const std::int64_t ahora = hub->ahora();
  const std::string fecha = fecha_comanda(ahora, opciones.zona);

  const EnviarTcp enviar = opciones.enviar ? opciones.enviar : colas_de(hub);
  for (auto& comanda : planear_comandas(pendientes, ajustes, estaciones, zonas, fecha))
    imprimir_comanda(hub, std::move(comanda), opciones.limites, enviar);
}

}  // namespace velantro
