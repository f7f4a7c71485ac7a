// The one way every benchmark reports: a figure beside its same-run reference, as a ratio,
// against the goal's bound when it has one.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velantro::banco {

// "1.23", "1.23 (cota 3)", "4.10 (cota 3)  FUERA DE LA COTA"; "-" without a usable reference.
inline std::string razon(double medido, double referencia, std::optional<double> cota = std::nullopt) {
  if (!(medido >= 0) || !(referencia > 0)) return "-";
  const double r = medido / referencia;
  char t[96];
  if (!cota)
    std::snprintf(t, sizeof t, "%.2f", r);
  else
    std::snprintf(t, sizeof t, "%.2f (cota %g)%s", r, *cota, r <= *cota ? "" : "  FUERA DE LA COTA");
  return t;
}

// Keeps each Google Benchmark run's CPU and real time per iteration, by name, to print the
// ratios after the usual table.
class Reportero : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
      real_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // -1 for a run that did not happen (razon then gives "-").
  double cpu(const std::string& nombre) const { return buscar(cpu_, nombre); }
  double real(const std::string& nombre) const { return buscar(real_, nombre); }

 private:
  static double buscar(const std::map<std::string, double>& m, const std::string& nombre) {
    auto it = m.find(nombre);
    return it == m.end() ? -1 : it->second;
  }
  std::map<std::string, double> cpu_, real_;
};

}  // namespace velantro::banco
