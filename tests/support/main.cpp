/*
 * Parses GoogleTest's flags, then loads the library before any suite starts.
 */
#include "fixtures.hpp"

int main(int argc, char **argv) {
	::testing::InitGoogleTest(&argc, argv);
	quillmoor::testing::loadedExtension();
	return RUN_ALL_TESTS();
}
