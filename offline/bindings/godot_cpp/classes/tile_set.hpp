// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/tile_set.hpp>.
#pragma once

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/tile_set_source.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <map>

namespace godot {

// Maps integer ids to shared tile sources and holds one tile size for the whole set, 16 by 16
// until changed. Layer settings have no methods of their own and are kept by property name.
class TileSet : public Resource {
	GDEXTENSION_CLASS(TileSet, Resource)

public:
	int32_t add_source(const Ref<TileSetSource> &p_source, int32_t p_atlas_source_id_override = -1);
	void remove_source(int32_t p_source_id);
	bool has_source(int32_t p_source_id) const;
	Ref<TileSetSource> get_source(int32_t p_source_id) const;
	// Counts the entries, not the id range: with ids 0 and 5 it gives 2, so it is no bound for a
	// loop over ids.
	int32_t get_source_count() const { return int32_t(sources.size()); }
	int32_t get_next_source_id() const;
	void set_tile_size(const Vector2i &p_size);
	Vector2i get_tile_size() const { return tile_size; }

protected:
	static void _bind_methods();
	bool _set(const StringName &p_name, const Variant &p_value) override;
	bool _get(const StringName &p_name, Variant &r_value) const override;

private:
	Vector2i tile_size = Vector2i(16, 16);
	std::map<int32_t, Ref<TileSetSource>> sources;
	// Physics and navigation layer settings: stored as given, not interpreted.
	std::map<StringName, Variant> layer_settings;

	Variant layer_setting(const StringName &p_name) const;
};

} // namespace godot
