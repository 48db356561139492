#pragma once
// The reset the test main runs before every test (tests/support/test_main.cpp): the statics
// of the game rooms this test program links. A test that starts the game again within itself
// calls it between the two runs, as the game itself starts with them empty.
namespace zb::test {

void ResetLinkedRoomStatics();

}  // namespace zb::test
