// Stands in for the person at the display while a test shows message boxes: answers each box
// with OK and keeps what it showed.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pg::test {

struct ShownBox {
    std::string caption;
    std::string text;
    unsigned type = 0;
    bool owned = false;
};

class BoxAnswerer {
  public:
    BoxAnswerer();
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    std::vector<ShownBox> Boxes();

  private:
    void Run();

    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<ShownBox> boxes_;
    std::thread thread_;
};

}  // namespace pg::test
