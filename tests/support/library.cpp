/*
 * Keeps the extension in a function-local static, so its initializer runs only on the first call.
 */
#include "library.hpp"

#include <quillmoor.hpp>

namespace quillmoor::testing {

offline::Extension &loadedExtension() {
	static offline::Extension *extension = [] {
		auto loaded = new offline::Extension(&quillmoor_library_init);
		loaded->initialize_all();
		return loaded;
	}();
	return *extension;
}

} // namespace quillmoor::testing
