// The shared movie-name corpus that TARNWICK_CORPUS names: a tab-separated table with a header row, whose
// columns are the release name, the expected title, the expected year and the source.
#pragma once

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

inline constexpr std::size_t CORPUS_NAME_COLUMN = 0;
inline constexpr std::size_t CORPUS_TITLE_COLUMN = 1;

// The non-empty values of one column, row by row after the header; empty when the corpus is missing.
inline std::vector<std::string> corpus_column(std::size_t column)
{
    std::vector<std::string> values;
    std::ifstream corpus(TARNWICK_CORPUS);
    std::string line;
    std::getline(corpus, line);
    while (std::getline(corpus, line)) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < column && start != std::string::npos; ++i) {
            start = line.find('\t', start);
            if (start != std::string::npos)
                ++start;
        }
        if (start == std::string::npos)
            continue;
        std::string value = line.substr(start, line.find('\t', start) - start);
        if (!value.empty())
            values.push_back(std::move(value));
    }
    return values;
}

// Says on standard output that `benchmark` is skipped because the corpus holds nothing.
inline void report_missing_corpus(char const* benchmark)
{
    std::printf("%s: skipped: no corpus rows in %s (set TARNWICK_CORPUS when configuring)\n", benchmark, TARNWICK_CORPUS);
}
