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
#include <map>
#include <set>
#include <string>
#include <vector>

#include "barcodes/barcode_reader.h"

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
// returns them, then the symbols that only the extra passes found. When the
// EAN/UPC cross-check settles against a full-size text, its index in
// full_size is listed in `overruled` (full_size itself stays as ZBar gave
// it); a caller that writes codes leaves those out.
struct PhotoSymbols {
    std::vector<FoundSymbol> full_size;
    std::vector<FoundSymbol> added;
    std::vector<std::size_t> overruled;

    // The full-size symbols that are written: full_size less the overruled ones.
    std::vector<FoundSymbol> kept_full_size() const;
};

// Every text that a photo's passes read, in the order first found, with who
// read it and in how many passes; then which of them stand.
class TextTally {
public:
    // The full-size pass's symbols (pass 0), each noted as it is.
    explicit TextTally(std::vector<FoundSymbol> full_size);

    // A symbol that pass `pass` (1 on) found: noted when its text is known
    // already or worth_adding.
    void note(FoundSymbol symbol, bool by_zxing, std::size_t pass);
    // No text at all, the full-size pass's included.
    bool empty() const { return seen_.empty(); }

    // The photo's symbols: the full-size ones, those that the EAN/UPC
    // cross-check (with `cross_check`) settled against listed as overruled;
    // and the texts of the other passes that stand: not settled against, no
    // Codabar fragment of another text read, and worth_adding.
    PhotoSymbols settle(bool cross_check) &&;

private:
    struct Seen {
        FoundSymbol symbol;
        bool by_zbar = false, by_zxing = false;
        std::set<std::size_t> passes;
        bool full_size = false;
    };
    void add(FoundSymbol symbol, bool by_zxing, std::size_t pass, bool full);

    std::vector<FoundSymbol> full_size_;
    std::vector<Seen> seen_;
    std::map<std::string, std::size_t> index_;
};

} // namespace plotwell
