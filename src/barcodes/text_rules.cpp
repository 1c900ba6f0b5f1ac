/*
 * Decides which of the texts read from one photo are written when passes and readers differ.
 * TextTally takes the full-size symbols first, then note() adds reads from further passes, merging
 * equal texts into one entry with its readers, passes and places. settle() comes last and uses the
 * tally up: it carries one flag per entry through the EAN/UPC, Codabar and place rules, which can
 * clear a flag but not set it again, and sorts the outcome into overruled full-size symbols and
 * added ones.
 */
#include "barcodes/text_rules.h"

#include <algorithm>
#include <utility>

#include <zbar.h>

#include "base/utf8.h"

namespace plotwell {

using namespace zbar;

bool worth_adding(const FoundSymbol& symbol) {
    if (symbol.data.empty() || utf8::validation_error(symbol.data))
        return false;
    // Interleaved 2 of 5 has no built-in check, and a scan across part of a symbol can pass for a
    // shorter one, so short texts of that type are not taken from extra passes.
    return symbol.type != ZBAR_I25 || symbol.data.size() >= kMinExtraI25Digits;
}

bool is_codabar_fragment(const FoundSymbol& part, const FoundSymbol& whole) {
    if (part.type != ZBAR_CODABAR || whole.type != ZBAR_CODABAR ||
        part.data.size() >= whole.data.size() || part.data.size() < 3)
        return false;
    // The first and last characters are Codabar's start and stop, which a partial read gets wrong,
    // so only the digits between are looked for. "A234A" is a fragment of "A12345B": "234" is
    // found at index 2. Fewer than 3 characters would leave an empty inner text, which matches
    // anywhere.
    const std::string inner = part.data.substr(1, part.data.size() - 2);
    return whole.data.find(inner, 1) != std::string::npos;
}

bool is_ean_upc(const FoundSymbol& symbol) {
    switch (static_cast<zbar_symbol_type_t>(symbol.type)) {
    case ZBAR_EAN8:
    case ZBAR_EAN13:
    case ZBAR_UPCA:
    case ZBAR_UPCE:
    case ZBAR_ISBN10:
    case ZBAR_ISBN13:
        return true;
    default:
        return false;
    }
}

bool ean_texts_conflict(const std::string& a, const std::string& b) {
    if (a == b || a.size() != b.size())
        return false;
    // Equal last six digits are enough for a conflict, however many of the leading digits differ.
    if (a.size() >= 6 && a.compare(a.size() - 6, 6, b, b.size() - 6, 6) == 0)
        return true;
    int differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return differing <= kConflictDigits;
}

std::vector<bool> settle_ean_reads(const std::vector<EanRead>& reads) {
    // Pairs compare by their first part first: a text both readers gave in one pass, (true, 1),
    // outranks one that a single reader gave in five, (false, 5).
    auto rank = [](const EanRead& r) { return std::pair(r.by_zbar && r.by_zxing, r.passes); };
    std::vector<bool> stands(reads.size(), true);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const bool weak = reads[i].by_zbar && !reads[i].by_zxing && reads[i].passes <= 1;
        const bool lone = reads[i].by_zbar != reads[i].by_zxing && reads[i].passes <= 1;
        for (std::size_t j = 0; j < reads.size() && stands[i]; ++j) {
            if (j == i)
                continue;
            // Equal ranks drop both texts, as nothing tells which is true. The test looks at the
            // reads and not at whether j still stands, so the result does not depend on their
            // order.
            if (ean_texts_conflict(reads[i].text, reads[j].text) &&
                (weak || rank(reads[i]) <= rank(reads[j])))
                stands[i] = false;
            // This needs no conflict in the digits: one read by one reader falls beside any text
            // of the same length that both readers gave.
            if (lone && reads[j].by_zbar && reads[j].by_zxing &&
                reads[j].text.size() == reads[i].text.size())
                stands[i] = false;
        }
    }
    return stands;
}

std::vector<FoundSymbol> PhotoSymbols::kept_full_size() const {
    std::vector<FoundSymbol> kept;
    kept.reserve(full_size.size());
    for (std::size_t i = 0; i < full_size.size(); ++i)
        if (std::find(overruled.begin(), overruled.end(), i) == overruled.end())
            kept.push_back(full_size[i]);
    return kept;
}

PlaceVerdict settle_place(const std::vector<std::string>& texts,
                          const std::vector<FoundSymbol>& read_again) {
    // stands runs parallel to texts and starts all false, so the early returns below reject the
    // whole group.
    PlaceVerdict verdict{std::vector<bool>(texts.size(), false), false};
    std::vector<std::size_t> confirmed;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (std::any_of(read_again.begin(), read_again.end(),
                        [&](const FoundSymbol& s) { return s.data == texts[i]; }))
            confirmed.push_back(i);
    // An empty read_again ends here too: with nothing confirmed, no text stands.
    if (confirmed.empty()) {
        verdict.disagree = true;
        return verdict;
    }
    // Where the further read gave each confirmed text; texts it shows at one
    // place, or at a place it cannot tell, disagree.
    for (std::size_t a = 0; a < confirmed.size(); ++a)
        for (std::size_t b = a + 1; b < confirmed.size(); ++b)
            for (const FoundSymbol& x : read_again)
                for (const FoundSymbol& y : read_again)
                    if (x.data == texts[confirmed[a]] && y.data == texts[confirmed[b]] &&
                        (x.outline.empty() || y.outline.empty() ||
                         same_place(x.outline, y.outline))) {
                        verdict.disagree = true;
                        return verdict;
                    }
    // Of two texts, if only the first is read again, it stands and the other falls without a
    // disagreement; if both are read again at separate places, both stand.
    for (const std::size_t i : confirmed)
        verdict.stands[i] = true;
    return verdict;
}

bool dropped_over(const FoundSymbol& symbol, const FoundSymbol& other) {
    return symbol.type == ZBAR_I25 && is_ean_upc(other);
}

TextTally::TextTally(std::vector<FoundSymbol> full_size) : full_size_(std::move(full_size)) {
    // Full-size reads count as ZBar's, in pass 0. The outlines are cleared only after this loop,
    // since add() takes the places from them.
    for (const FoundSymbol& symbol : full_size_)
        add(symbol, false, 0, true);
    for (FoundSymbol& symbol : full_size_)
        symbol.outline.clear();
}

void TextTally::add(FoundSymbol symbol, bool by_zxing, std::size_t pass, bool full) {
    // A few outlines per text are enough to tell where it lies; more come
    // from the same symbol read in many copies.
    constexpr std::size_t kMaxPlaces = 8;
    std::vector<PointF> outline = std::move(symbol.outline);
    symbol.outline.clear();
    // The index stored for a new text is the slot that push_back fills next, so the two must stay
    // together. The full flag is set only on first sight, which is why the constructor adds the
    // full-size symbols before note() can run.
    auto [it, fresh] = index_.try_emplace(symbol.data, seen_.size());
    if (fresh)
        seen_.push_back({std::move(symbol), false, false, {}, full});
    Seen& s = seen_[it->second];
    (by_zxing ? s.by_zxing : s.by_zbar) = true;
    s.passes.insert(pass);
    // An outline at a place already held adds nothing; a text seen on two separate labels keeps
    // both places.
    if (!outline.empty() && s.places.size() < kMaxPlaces &&
        std::none_of(s.places.begin(), s.places.end(),
                     [&](const std::vector<PointF>& p) { return same_place(p, outline); }))
        s.places.push_back(std::move(outline));
}

void TextTally::settle_places(std::vector<bool>& stands, const PlaceReader& read_again,
                              PhotoSymbols& symbols) const {
    // The outlines of texts i and j that lie at one place; none when apart.
    auto meeting = [&](std::size_t i, std::size_t j) {
        std::vector<PointF> met;
        for (const std::vector<PointF>& a : seen_[i].places)
            for (const std::vector<PointF>& b : seen_[j].places)
                if (same_place(a, b)) {
                    met.insert(met.end(), a.begin(), a.end());
                    met.insert(met.end(), b.begin(), b.end());
                }
        return met;
    };
    // Only texts that would be written take part: an empty or unworthy text
    // of an extra pass is left out anyway.
    const std::size_t n = seen_.size();
    std::vector<bool> written(n);
    for (std::size_t i = 0; i < n; ++i)
        written[i] = stands[i] && !seen_[i].symbol.data.empty() &&
                     (seen_[i].full_size || worth_adding(seen_[i].symbol));
    // Settled before the grouping, so that an Interleaved 2 of 5 text lying on an EAN/UPC symbol
    // neither costs a further read nor counts as a disagreement.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n && written[i]; ++j)
            if (j != i && written[j] && dropped_over(seen_[i].symbol, seen_[j].symbol) &&
                !meeting(i, j).empty())
                written[i] = stands[i] = false;
    // Texts at one place, grouped (a place read three ways is one group),
    // with the outlines that met.
    std::vector<std::size_t> group(n);
    for (std::size_t i = 0; i < n; ++i)
        group[i] = i;
    auto root = [&](std::size_t i) {
        while (group[i] != i)
            i = group[i];
        return i;
    };
    std::vector<std::vector<PointF>> met(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            if (!written[i] || !written[j])
                continue;
            std::vector<PointF> both = meeting(i, j);
            if (both.empty())
                continue;
            // Outlines are gathered at the root, which the loop below reads. If texts 0 and 1
            // meet, and 1 and 2 meet, all three end under root 0, even when 0 and 2 do not meet
            // themselves.
            const std::size_t a = root(i), b = root(j);
            met[a].insert(met[a].end(), both.begin(), both.end());
            if (b != a) {
                group[b] = a;
                met[a].insert(met[a].end(), met[b].begin(), met[b].end());
                met[b].clear();
            }
        }
    for (std::size_t g = 0; g < n; ++g) {
        // A text that met no other has no outlines here and keeps its flag without a further read.
        if (root(g) != g || met[g].empty())
            continue;
        std::vector<std::size_t> members;
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < n; ++i)
            if (written[i] && root(i) == g) {
                members.push_back(i);
                texts.push_back(seen_[i].symbol.data);
            }
        // Without a reader the list is empty, so settle_place rejects every text of the group and
        // reports a disagreement.
        const std::vector<FoundSymbol> again =
            read_again ? read_again(box_of(met[g])) : std::vector<FoundSymbol>{};
        const PlaceVerdict verdict = settle_place(texts, again);
        for (std::size_t m = 0; m < members.size(); ++m)
            stands[members[m]] = verdict.stands[m];
        if (verdict.disagree)
            symbols.disagreements.push_back(std::move(texts));
    }
}

void TextTally::note(FoundSymbol symbol, bool by_zxing, std::size_t pass) {
    // A text already tallied is counted even when it is not worth adding, since the read still
    // supports the entry; a new one must qualify.
    if (index_.contains(symbol.data) || worth_adding(symbol))
        add(std::move(symbol), by_zxing, pass, false);
}

PhotoSymbols TextTally::settle(bool cross_check, const PlaceReader& read_again) && {
    PhotoSymbols symbols{std::move(full_size_), {}, {}};
    // EAN/UPC texts that cannot all be true, settled.
    std::vector<bool> stands(seen_.size(), true);
    if (cross_check) {
        // reads holds the EAN/UPC entries alone; of_read leads each one back to its index in
        // seen_.
        std::vector<EanRead> reads;
        std::vector<std::size_t> of_read;
        for (std::size_t i = 0; i < seen_.size(); ++i)
            if (is_ean_upc(seen_[i].symbol)) {
                reads.push_back({seen_[i].symbol.data, seen_[i].by_zbar, seen_[i].by_zxing,
                                 static_cast<int>(seen_[i].passes.size())});
                of_read.push_back(i);
            }
        const std::vector<bool> settled = settle_ean_reads(reads);
        for (std::size_t r = 0; r < reads.size(); ++r)
            stands[of_read[r]] = settled[r];
    }
    // A Codabar read of part of a symbol whose whole text is read too.
    for (std::size_t i = 0; i < seen_.size(); ++i)
        for (std::size_t j = 0; j < seen_.size() && stands[i]; ++j)
            if (j != i && is_codabar_fragment(seen_[i].symbol, seen_[j].symbol))
                stands[i] = false;
    // Runs after the EAN/UPC and Codabar rules, so texts they dropped are not read again.
    if (cross_check)
        settle_places(stands, read_again, symbols);
    for (std::size_t i = 0; i < seen_.size(); ++i) {
        if (seen_[i].full_size) {
            // overruled holds positions in full_size, and each symbol carrying the dropped text is
            // listed, as one text may occur there more than once.
            if (!stands[i])
                for (std::size_t k = 0; k < symbols.full_size.size(); ++k)
                    if (symbols.full_size[k].data == seen_[i].symbol.data)
                        symbols.overruled.push_back(k);
        } else if (stands[i] && worth_adding(seen_[i].symbol)) {
            symbols.added.push_back(std::move(seen_[i].symbol));
        }
    }
    return symbols;
}

} // namespace plotwell
