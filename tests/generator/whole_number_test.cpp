/*
 * Runs pq::ParseWholeNumber over a table of texts: a whole decimal number in the signed 32-bit
 * range gives its value, with a sign, leading zeros or a leading blank allowed, and the other rows
 * give an empty optional.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <pixelquarry/WholeNumber.h>

namespace {

TEST(WholeNumberTest, WholeSigned32BitDecimalsOnly) {
    struct Row {
        std::string text;
        std::optional<std::int32_t> value;
    };
    // 2147483648 is one past the largest value, so it must give nothing rather than wrap round or
    // be clamped.
    for (const Row& row : std::vector<Row>{
             {"90", 90},
             {"0", 0},
             {"-5", -5},
             {"+090", 90},
             {" 7", 7},
             {"2147483647", 2147483647},
             {"-2147483648", -2147483647 - 1},
             {"2147483648", std::nullopt},
             {"-2147483649", std::nullopt},
             {"99999999999999999999", std::nullopt},
             {"", std::nullopt},
             {"-", std::nullopt},
             {" ", std::nullopt},
             {"12x", std::nullopt},
             {"7 ", std::nullopt},
             {"0x10", std::nullopt},
             {"1.5", std::nullopt},
             {"$10", std::nullopt},
             {"--5", std::nullopt},
         }) {
        // The quotes keep the empty and blank texts visible in a failure message.
        SCOPED_TRACE("'" + row.text + "'");
        EXPECT_EQ(pq::ParseWholeNumber(row.text), row.value);
    }
}

}  // namespace
