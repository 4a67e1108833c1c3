// The release names of the shared movie-name corpus: the first column of each row after the header.
#pragma once

#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> corpus_names()
{
    std::vector<std::string> names;
    std::ifstream corpus(TARNWICK_CORPUS);
    std::string line;
    std::getline(corpus, line);
    while (std::getline(corpus, line)) {
        std::string name = line.substr(0, line.find('\t'));
        if (!name.empty())
            names.push_back(std::move(name));
    }
    return names;
}
