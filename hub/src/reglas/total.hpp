// What an account owes, by the same arithmetic as the page: lines, promotion groups, line and
// account discounts, surcharges. Pure: reads no table and cannot fail.
#pragma once
#include <span>

#include "comun/json.hpp"

namespace velantro {

// The lines that count (the caller leaves out cancelled ones) in the caller's order, and every
// promotion. The result is rounded to cents.
double total_cuenta(const Json& cuenta, std::span<const Json> lineas, std::span<const Json> promos);

}  // namespace velantro
