/*
 * Turns the photo names of one folder into an ordered list of renames. The names are split by
 * normalized_number into numbered photos and others, both groups are sorted, and targets are drawn
 * from one shared counter, first for the numbered photos and then for the others.
 * normalized_photo_name builds the form that normalized_number reads back, so the two must change
 * together.
 */
#include "script/naming_plan.h"

#include <algorithm>

#include "script/photo_files.h"

namespace plotwell {

std::string normalized_photo_name(const std::string& base, std::int64_t n,
                                  std::string_view extension) {
    std::string name = base + " - " + std::to_string(n);
    name += extension;
    return name;
}

std::optional<std::int64_t> normalized_number(std::string_view name, std::string_view base) {
    if (!name.starts_with(base) || !name.substr(base.size()).starts_with(" - "))
        return std::nullopt;
    if (!is_photo_name(name))
        return std::nullopt;
    const std::string_view extension = name_extension(name);
    const std::size_t start = base.size() + 3;
    // Keeps the unsigned subtraction below from wrapping when the name is too short to hold
    // separator and extension side by side.
    if (name.size() < start + extension.size())
        return std::nullopt;
    const std::string_view digits = name.substr(start, name.size() - start - extension.size());
    // At most 18 digits, so the sum below cannot overflow int64; a longer number puts the photo
    // among the others.
    if (digits.empty() || digits.size() > 18 || digits.front() == '0' ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t n = 0;
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

std::vector<PlannedName> plan_folder_names(const std::string& base,
                                           const std::vector<std::string>& photos,
                                           const std::unordered_set<std::string>& folders) {
    struct Numbered {
        std::int64_t number;
        const std::string* name;
    };
    std::vector<Numbered> numbered;
    std::vector<const std::string*> others;
    for (const std::string& name : photos) {
        if (const auto n = normalized_number(name, base))
            numbered.push_back({*n, &name});
        else
            others.push_back(&name);
    }
    std::sort(numbered.begin(), numbered.end(), [](const Numbered& a, const Numbered& b) {
        return a.number != b.number ? a.number < b.number : *a.name < *b.name;
    });
    std::sort(others.begin(), others.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });

    std::int64_t counter = 1;
    // The counter only rises, so no number is given out twice. The folder test includes the
    // extension: a folder "X - 2.jpg" blocks 2 for a .jpg photo but not for a .png.
    auto next_name = [&](const std::string& name, PlannedName& planned) {
        const std::string_view extension = name_extension(name);
        for (;; ++counter) {
            planned.to = normalized_photo_name(base, counter, extension);
            if (!folders.contains(planned.to))
                break;
        }
        planned.from = name;
        planned.number = counter++;
    };

    std::vector<PlannedName> keep, down, up, rest;
    for (const Numbered& photo : numbered) {
        PlannedName planned;
        next_name(*photo.name, planned);
        // Numbers 2 and 5 become 1 and 2, both down. With 1.jpg, 1.png and 2.jpg the first keeps
        // its name and the others move up to 2 and 3.
        if (planned.number == photo.number)
            keep.push_back(std::move(planned));
        else if (planned.number < photo.number)
            down.push_back(std::move(planned));
        else
            up.push_back(std::move(planned));
    }
    for (const std::string* name : others) {
        PlannedName planned;
        next_name(*name, planned);
        rest.push_back(std::move(planned));
    }

    // A photo moving down takes the name of one that moved down before it;
    // one moving up takes the name of one that moves up after it.
    std::vector<PlannedName> plan = std::move(keep);
    plan.reserve(photos.size());
    std::move(down.begin(), down.end(), std::back_inserter(plan));
    std::move(up.rbegin(), up.rend(), std::back_inserter(plan));
    // These go last because they may need a name that a numbered photo gives up: with 2.jpg, 3.jpg
    // and a.jpg, a.jpg becomes number 3 only after 3.jpg has become 2.
    std::move(rest.begin(), rest.end(), std::back_inserter(plan));
    return plan;
}

} // namespace plotwell
