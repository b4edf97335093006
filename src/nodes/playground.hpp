// The scene root and scoreboard: counts deliveries, shows the count and the elapsed time,
// and quits on the cancel action.
#pragma once

#include "../instance_binding.hpp"

#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/ref.hpp>

#include <cstdint>

namespace quillmoor {

class Playground : public godot::Node2D {
	GDCLASS(Playground, godot::Node2D)

	int64_t wheat = 0;
	double elapsed = 0.0;

	// Looked up on every access, so labels added or replaced at run time are found.
	godot::Label *testLabel() const; // shows the elapsed seconds
	godot::Label *total() const;	 // shows the count of deliveries, which is `wheat`

protected:
	static void _bind_methods();
	godot::String _to_string() const; // as the engine prints its own nodes

public:
	Playground() { keepInstanceBinding(this); }

	void onWheatCollected();

	void _process(double p_delta) override;
	void _unhandled_input(const godot::Ref<godot::InputEvent> &p_event) override;
};

// The shortest text that reads back as exactly p_seconds: "0.0", "1.5", "5e-05".
godot::String secondsText(double p_seconds);

} // namespace quillmoor
