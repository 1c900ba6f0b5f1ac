#pragma once
// Settles EAN/UPC reads of one photo that cannot all be true. ZBar's wrong
// EAN/UPC texts are a wrong left half (same last six digits as the true
// code), a few wrong digits with a valid checksum, or checksum-valid garbage
// on thin bars and glare; zxing-cpp errs on other photos than ZBar, which
// makes agreement between the two the best sign of a true read.

#include <string>
#include <vector>

namespace plotwell {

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

} // namespace plotwell
