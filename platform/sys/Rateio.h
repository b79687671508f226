#pragma once
// A sum shared over items in proportion to their weights, in whole units (cents), by the largest
// remainder: each item takes the whole part of its proportion and the units left over go one each
// to the largest remainders (the later item first on a tie, so the last item takes the odd cent
// when all are alike). The shares add up to the sum exactly and none is negative; while the sum is
// not above the weights' total, none is above its weight either. An item may have a ceiling (the
// most it can take): one whose proportion passes it is held at it and the rest is shared again
// over the others. No share when it cannot be done: a negative sum, weight or ceiling, or a sum
// above what the items can take (their ceilings' total, or no weight at all).
//
// Header-only and on the standard library alone: the simulated SAT device shares its subtotal's
// discount and surcharge by this same rule.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

namespace rateio {

inline std::optional<std::vector<int64_t>> Rateia(
    int64_t valor, const std::vector<int64_t>& pesos, const std::vector<int64_t>& tetos = {})
{
    const size_t n = pesos.size();
    std::vector<int64_t> partes(n, 0);
    const bool limitado = !tetos.empty();
    if (valor < 0 || (limitado && tetos.size() != n))
        return std::nullopt;
    std::vector<bool> ativo(n, false);
    for (size_t i = 0; i < n; ++i) {
        if (pesos[i] < 0 || (limitado && tetos[i] < 0))
            return std::nullopt;
        ativo[i] = pesos[i] > 0 && (!limitado || tetos[i] > 0);
    }
    int64_t resto = valor;
    while (resto > 0) {
        __int128 total = 0;
        for (size_t i = 0; i < n; ++i)
            if (ativo[i])
                total += pesos[i];
        if (total == 0)
            return std::nullopt;
        // Items whose proportion passes their ceiling take the ceiling, and the rest is shared anew.
        bool preso = false;
        if (limitado)
            for (size_t i = 0; i < n; ++i)
                if (ativo[i] && __int128(resto) * pesos[i] > __int128(tetos[i]) * total) {
                    partes[i] = tetos[i];
                    ativo[i] = false;
                    preso = true;
                }
        if (preso) {
            // Only the held items have parts so far.
            resto = valor - std::accumulate(partes.begin(), partes.end(), int64_t(0));
            continue;
        }
        std::vector<size_t> ordem;
        std::vector<__int128> sobras(n, 0);
        int64_t dado = 0;
        for (size_t i = 0; i < n; ++i) {
            if (!ativo[i])
                continue;
            const __int128 p = __int128(resto) * pesos[i];
            partes[i] = int64_t(p / total);
            sobras[i] = p % total;
            dado += partes[i];
            ordem.push_back(i);
        }
        std::stable_sort(ordem.begin(), ordem.end(),
            [&](size_t a, size_t b) { return sobras[a] != sobras[b] ? sobras[a] > sobras[b] : a > b; });
        // Fewer units are left than items with a remainder, so each goes to one whose part is
        // below its proportion, and so below its ceiling.
        for (size_t k = 0; dado < resto && k < ordem.size(); ++k, ++dado)
            ++partes[ordem[k]];
        resto = 0;
    }
    return partes;
}

} // namespace rateio
