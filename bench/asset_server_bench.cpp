// Serves one folder through the asset server for the throughput benchmark
// (bench/asset): prints the base URL, then serves until standard input ends.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "host/asset_scope.hpp"
#include "host/asset_server.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " FOLDER\n";
    return 2;
  }
  auto scope = std::make_shared<zuvi::host::AssetScope>(std::vector<std::filesystem::path>{argv[1]});
  auto server = zuvi::host::AssetServer::start(scope);
  if (!server) {
    std::cerr << server.error() << "\n";
    return 1;
  }
  std::cout << (*server)->base_url() << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  return 0;
}
