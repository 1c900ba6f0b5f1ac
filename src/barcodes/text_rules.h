#pragma once
// The rules deciding which texts of one photo stand: which found texts may
// be added at all, which formats need both readers' word, Codabar reads of
// part of a symbol, and the EAN/UPC reads that cannot all be true, settled.
// ZBar's wrong EAN/UPC texts are a wrong left half (same last six digits as
// the true code), a few wrong digits with a valid checksum, or
// checksum-valid garbage on thin bars and glare; zxing-cpp errs on other
// photos than ZBar, which makes agreement between the two the best sign of a
// true read.

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "barcodes/barcode_reader.h"
#include "barcodes/symbol_place.h"

namespace plotwell {

// Noise and the bars of other symbols give false interleaved 2 of 5 reads of
// six or eight digits, often in several passes alike; ITF-14 and other real
// uses are longer.
inline constexpr std::size_t kMinExtraI25Digits = 10;

// Whether a symbol that a pass beyond the full-size one found may be added
// at all: noise can give a Code 128 symbol with no data, and false short
// interleaved 2 of 5 reads; a text that is not UTF-8 is never added.
bool worth_adding(const FoundSymbol& symbol);

// Whether `part` is a Codabar text whose digits lie inside those of the
// longer Codabar text `whole` (start and stop characters aside): a read of
// part of the symbol, which Codabar, without a check digit, lets through.
bool is_codabar_fragment(const FoundSymbol& part, const FoundSymbol& whole);

// Whether a symbol is an EAN/UPC code in ZBar's form (EAN-13, EAN-8, and
// UPC-A or UPC-E should ZBar's own forms for them be on). Interpolated bars
// give checksum-valid wrong EAN/UPC digits: from a made copy such a text
// counts only when both readers give it.
bool is_ean_upc(const FoundSymbol& symbol);

// One EAN/UPC text read on a photo (in ZBar's form), which library read it
// and how many passes found it.
struct EanRead {
    std::string text;
    bool by_zbar = false;
    bool by_zxing = false;
    int passes = 0;
};

// Two different texts of equal length conflict when they share their last
// six digits or differ in at most kConflictDigits places.
inline constexpr int kConflictDigits = 3;
bool ean_texts_conflict(const std::string& a, const std::string& b);

// Which reads stand, one flag per read in the same order. A read that
// conflicts with none stands. A conflict is settled first by agreement (read by both libraries
// beats read by one), then by the number of passes; a read stands only when it beats every read it
// conflicts with, so a tie writes neither. A ZBar-only read that one pass found stands only when
// nothing conflicts with it. A read that one library and one pass found does not stand beside a
// read of the same length that both libraries gave: one label read for sure, a lone read of
// another is most likely checksum-valid garbage of the first (UPC-E's six digits and one check
// digit give it easily).
std::vector<bool> settle_ean_reads(const std::vector<EanRead>& reads);

// What one photo gave: the full-size ZBar pass's symbols exactly as ZBar
// returns them (their texts; no outlines), then the symbols that only the
// extra passes found. When the EAN/UPC cross-check or the one-text-per-symbol
// rule settles against a full-size text, its index in full_size is listed
// in `overruled` (full_size itself stays as ZBar gave it); a caller that
// writes codes leaves those out. `disagreements`: for each symbol that gave
// different texts which no further read of its place settled, those texts
// (none of them written), in the order first read.
struct PhotoSymbols {
    std::vector<FoundSymbol> full_size;
    std::vector<FoundSymbol> added;
    std::vector<std::size_t> overruled;
    std::vector<std::vector<std::string>> disagreements{};

    // The full-size symbols that are written: full_size less the overruled ones.
    std::vector<FoundSymbol> kept_full_size() const;
};

// One symbol, one text. Reads a place of the photo (a box in its pixels)
// again, at a larger scale and by both readers: the symbols found there, in
// ZBar's form, with their outlines in the photo's pixels.
using PlaceReader = std::function<std::vector<FoundSymbol>(const PlaceBox& place)>;

// Texts read at one place (same_place), and what a further read of that
// place gave: which of them stand, and whether the place stays in
// disagreement (no text of it stands). A text stands when the further read
// gives it and none of the others; several that it gives stand only where
// it shows them apart (two symbols, one of them placed wrongly before);
// when it gives none of them, or several at one place, none stands.
struct PlaceVerdict {
    std::vector<bool> stands;
    bool disagree = false;
};
PlaceVerdict settle_place(const std::vector<std::string>& texts,
                          const std::vector<FoundSymbol>& read_again);

// Whether a read of `symbol` over the place of `other` is to be dropped
// whatever else is read: an interleaved 2 of 5 text over an EAN/UPC symbol
// (the bars of EAN/UPC, an add-on cut off at the photo's edge above all,
// read as interleaved 2 of 5).
bool dropped_over(const FoundSymbol& symbol, const FoundSymbol& other);

// Every text that a photo's passes read, in the order first found, with who
// read it, in how many passes and where; then which of them stand.
class TextTally {
public:
    // The full-size pass's symbols (pass 0), each noted as it is.
    explicit TextTally(std::vector<FoundSymbol> full_size);

    // A symbol that pass `pass` (1 on) found: noted when its text is known
    // already or worth_adding.
    void note(FoundSymbol symbol, bool by_zxing, std::size_t pass);
    // No text at all, the full-size pass's included.
    bool empty() const { return seen_.empty(); }

    // The photo's symbols: the full-size ones, those settled against listed
    // as overruled; and the texts of the other passes that stand: not
    // settled against, no Codabar fragment of another text read, and
    // worth_adding. With `cross_check`, conflicting EAN/UPC texts are
    // settled (settle_ean_reads), and then texts read at one place
    // (dropped_over, then settle_place on what `read_again` gives there;
    // without it, none of them stands).
    PhotoSymbols settle(bool cross_check, const PlaceReader& read_again = {}) &&;

private:
    struct Seen {
        FoundSymbol symbol;
        bool by_zbar = false, by_zxing = false;
        std::set<std::size_t> passes;
        bool full_size = false;
        std::vector<std::vector<PointF>> places{}; // distinct outlines, a few at most
    };
    void add(FoundSymbol symbol, bool by_zxing, std::size_t pass, bool full);
    // One text per symbol, among the texts that stand so far.
    void settle_places(std::vector<bool>& stands, const PlaceReader& read_again,
                       PhotoSymbols& symbols) const;

    std::vector<FoundSymbol> full_size_;
    std::vector<Seen> seen_;
    std::map<std::string, std::size_t> index_;
};

} // namespace plotwell
