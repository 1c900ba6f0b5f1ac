/*
 * Weighs every read against all the others and clears its flag as soon as one of them outweighs
 * it. Reads that have already fallen still count against the rest. Each flag therefore depends on
 * the reads alone, not on their order in the list.
 */
#include "photos/ean_cross_check.h"

#include <utility>

namespace plotwell {

bool ean_texts_conflict(const std::string& a, const std::string& b) {
    if (a == b || a.size() != b.size())
        return false;
    if (a.size() >= 6 && a.compare(a.size() - 6, 6, b, b.size() - 6, 6) == 0)
        return true;
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return differing <= kConflictDigits;
}

std::vector<bool> settle_ean_reads(const std::vector<EanRead>& reads) {
    // Pairs compare agreement first, passes second: a read that both libraries gave in one pass
    // ranks above a read that one library gave in five.
    auto rank = [](const EanRead& r) { return std::pair(r.by_zbar && r.by_zxing, r.passes); };
    std::vector<bool> stands(reads.size(), true);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const bool weak = reads[i].by_zbar && !reads[i].by_zxing && reads[i].passes <= 1;
        const bool lone = reads[i].by_zbar != reads[i].by_zxing && reads[i].passes <= 1;
        for (std::size_t j = 0; j < reads.size() && stands[i]; ++j) {
            if (j == i)
                continue;
            if (ean_texts_conflict(reads[i].text, reads[j].text) &&
                (weak || rank(reads[i]) <= rank(reads[j])))
                stands[i] = false;
            if (lone && reads[j].by_zbar && reads[j].by_zxing &&
                reads[j].text.size() == reads[i].text.size())
                stands[i] = false;
        }
    }
    return stands;
}

} // namespace plotwell
