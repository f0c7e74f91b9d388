#include "tnc/station_link.h"

#include <gtest/gtest.h>

#include "platform/fake_link.h"

namespace kvt {
namespace {

// Each kind of port opens on its back end, and a change of kind closes the
// back end left; the links' reports come from the one in use.
TEST(StationLink, EachKindOfPortOpensOnItsBackEnd) {
  auto direct = std::make_unique<FakeLink>();
  auto agw = std::make_unique<FakeLink>();
  auto kiss = std::make_unique<FakeLink>();
  FakeLink* const fakes[] = {direct.get(), agw.get(), kiss.get()};
  StationLink link(std::move(direct), std::move(agw), std::move(kiss));
  struct Case {
    PortAddress::Kind kind;
    int backEnd;
  };
  const Case cases[] = {
      {PortAddress::Kind::Agw, 1}, {PortAddress::Kind::Serial, 0}, {PortAddress::Kind::KissTcp, 2},
      {PortAddress::Kind::Tcp, 0}, {PortAddress::Kind::Kiss, 2},
  };
  int before = -1;
  for (const Case& c : cases) {
    PortAddress a;
    a.kind = c.kind;
    int opens[3] = {};
    for (int i = 0; i < 3; ++i) opens[i] = fakes[i]->openCount;
    std::string message;
    ASSERT_EQ(link.open(a, message), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fakes[i]->openCount - opens[i], i == c.backEnd ? 1 : 0) << i;
    if (before >= 0 && before != c.backEnd) {
      EXPECT_FALSE(fakes[before]->isOpen());
    }
    fakes[c.backEnd]->notes = {"note"};
    EXPECT_EQ(link.takeNote(), "note");
    before = c.backEnd;
  }
  // Every kind has its row.
  for (const auto kind : {PortAddress::Kind::Serial, PortAddress::Kind::Tcp, PortAddress::Kind::Agw,
                          PortAddress::Kind::Kiss, PortAddress::Kind::KissTcp}) {
    int rows = 0;
    for (const StationLink::Route& r : StationLink::kBackEnds) rows += r.kind == kind;
    EXPECT_EQ(rows, 1);
  }
}

}  // namespace
}  // namespace kvt
