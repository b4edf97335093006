/*
 * Walks the scene tree once and turns tile layers and workers into SVG fragments, held in two
 * separate strings. During the walk a shared Bounds grows around each tile and worker drawn, and a
 * LeftOut counts those whose position is not finite. The document's size, viewBox and title depend
 * on both totals, so the header is built only after the walk. Tiles are then appended before
 * workers, which paints workers on top whatever their order in the tree.
 */
#include "snapshot.hpp"

#include <nodes/worker.hpp>

#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>

#include <offline/harness.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace godot;

namespace quillmoor::demo {

namespace {

// Height of the strip above the farm. It is added to the picture's height and taken off the top of
// the viewBox, so shapes keep their scene coordinates.
constexpr double TITLE_HEIGHT = 28.0;
constexpr double WORKER_RADIUS = 8.0;

struct TileColour {
	Vector2i atlas;
	const char *fill;
};

// The demo tile set's atlas: grass, rock, dirt path, storage, wheat field.
const TileColour TILE_COLOURS[] = {
	{ Vector2i(0, 0), "#6fae4a" },
	{ Vector2i(1, 0), "#8a8a8a" },
	{ Vector2i(2, 0), "#b8895a" },
	{ quillmoor::Worker::storageTile, "#7b4a2a" },
	{ quillmoor::Worker::fieldTile, "#d9c26a" },
};

const char *tileFill(const Vector2i &p_atlas) {
	for (const TileColour &colour : TILE_COLOURS) {
		if (colour.atlas == p_atlas) {
			return colour.fill;
		}
	}
	return "#ff00ff"; // a tile this picture does not know stands out
}

std::string number(double p_value) {
	char buffer[32];
	std::snprintf(buffer, sizeof(buffer), "%.1f", p_value);
	return buffer;
}

// Visits a parent before its children. The visitor is passed down by reference and not forwarded,
// so one callable with its captured state serves the whole walk.
template <typename Visit> void forEachNode(Node *p_node, Visit &&p_visit) {
	p_visit(p_node);
	for (Node *child : offline::children(p_node)) {
		forEachNode(child, p_visit);
	}
}

struct Bounds {
	double left = 0, top = 0, right = 0, bottom = 0;
	bool empty = true;

	// The first point sets all four edges, so the initial zeros never count: starting with (100,
	// 50) gives a left edge of 100, not 0.
	void include(double p_x, double p_y) {
		left = empty ? p_x : std::min(left, p_x);
		top = empty ? p_y : std::min(top, p_y);
		right = empty ? p_x : std::max(right, p_x);
		bottom = empty ? p_y : std::max(bottom, p_y);
		empty = false;
	}
};

// What the picture could not place: a position that is not finite has no place on it.
struct LeftOut {
	int64_t workers = 0;
	int64_t tiles = 0;
};

bool isFinite(const Vector2 &p_at) {
	return std::isfinite(p_at.x) && std::isfinite(p_at.y);
}

void drawTiles(const TileMapLayer *p_layer, std::string &r_svg, Bounds &r_bounds, LeftOut &r_left_out) {
	Vector2i size(16, 16);
	if (p_layer->get_tile_set().is_valid()) {
		size = p_layer->get_tile_set()->get_tile_size();
	}
	Vector2 origin = p_layer->get_global_position();
	TypedArray<Vector2i> cells = p_layer->get_used_cells();
	for (int64_t i = 0; i < cells.size(); i++) {
		Vector2i cell = cells[i];
		Vector2 centre = origin + p_layer->map_to_local(cell);
		// Skipped before the bounds are touched, as one infinite centre would make the picture's
		// width or height infinite.
		if (!isFinite(centre)) {
			r_left_out.tiles++;
			continue;
		}
		// map_to_local gives a cell's centre while a rect needs its top left corner: centre (24,
		// 8) with 16 by 16 tiles gives (16, 0). Dividing by 2.0 keeps the half pixel of odd sizes.
		double x = centre.x - size.x / 2.0;
		double y = centre.y - size.y / 2.0;
		r_bounds.include(x, y);
		r_bounds.include(x + size.x, y + size.y);
		r_svg += "<rect class=\"tile\" x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" +
				 std::to_string(size.x) + "\" height=\"" + std::to_string(size.y) + "\" fill=\"" +
				 tileFill(p_layer->get_cell_atlas_coords(cell)) + "\"/>\n";
	}
}

void drawWorker(const Node2D *p_worker, std::string &r_svg, Bounds &r_bounds, LeftOut &r_left_out) {
	Vector2 at = p_worker->get_global_position();
	if (!isFinite(at)) {
		r_left_out.workers++;
		return;
	}
	r_bounds.include(at.x - WORKER_RADIUS, at.y - WORKER_RADIUS);
	r_bounds.include(at.x + WORKER_RADIUS, at.y + WORKER_RADIUS);
	r_svg += "<circle class=\"worker\" cx=\"" + number(at.x) + "\" cy=\"" + number(at.y) + "\" r=\"" +
			 number(WORKER_RADIUS) + "\" fill=\"#3a66c4\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>\n";
	const CanvasItem *held = Object::cast_to<CanvasItem>(p_worker->get_node_or_null(NodePath("HeldItem")));
	// No wheat is drawn when the child is missing, is not a CanvasItem or is hidden.
	if (!held || !held->is_visible()) {
		return;
	}
	const Node2D *held2d = Object::cast_to<Node2D>(held);
	// A held item that is not a Node2D has no position to read here, so the wheat goes 14 above
	// the worker's centre.
	Vector2 wheat = held2d ? held2d->get_global_position() : at + Vector2(0, -14);
	if (!isFinite(wheat)) {
		return;
	}
	r_svg += "<rect class=\"wheat\" x=\"" + number(wheat.x - 3) + "\" y=\"" + number(wheat.y - 4) +
			 "\" width=\"6\" height=\"8\" fill=\"#ffd21f\" stroke=\"#7a5c00\" stroke-width=\"1\"/>\n";
}

// Starts with a space so it can be appended straight to the title, and is empty when nothing was
// left out. One worker and three tiles give " (1 worker and 3 tiles not drawn: ...)".
std::string leftOutNote(const LeftOut &p_left_out) {
	std::vector<std::string> parts;
	if (p_left_out.workers > 0) {
		parts.push_back(std::to_string(p_left_out.workers) + (p_left_out.workers == 1 ? " worker" : " workers"));
	}
	if (p_left_out.tiles > 0) {
		parts.push_back(std::to_string(p_left_out.tiles) + (p_left_out.tiles == 1 ? " tile" : " tiles"));
	}
	if (parts.empty()) {
		return "";
	}
	return " (" + parts[0] + (parts.size() > 1 ? " and " + parts[1] : "") +
		   " not drawn: their positions are not finite)";
}

} // namespace

// p_scene must not be null, since the visitor calls is_class on it.
std::string snapshotSvg(Node *p_scene, const SnapshotTitle &p_title) {
	std::string tiles;
	std::string workers;
	Bounds bounds;
	LeftOut leftOut;
	forEachNode(p_scene, [&](Node *p_node) {
		if (const TileMapLayer *layer = Object::cast_to<TileMapLayer>(p_node)) {
			drawTiles(layer, tiles, bounds, leftOut);
		} else if (p_node->is_class("Worker")) {
			if (const Node2D *worker = Object::cast_to<Node2D>(p_node)) {
				drawWorker(worker, workers, bounds, leftOut);
			}
		}
	});
	if (bounds.empty) {
		bounds.include(0, 0);
		bounds.include(320, 0);
	}
	double width = bounds.right - bounds.left;
	double height = bounds.bottom - bounds.top + TITLE_HEIGHT;
	// Holds only numbers and fixed words, so it goes into the markup twice without escaping. The
	// worker count is the caller's, not the number of circles.
	std::string title = "Quillmoor at " + number(p_title.seconds) + " s: " + std::to_string(p_title.workers) +
						" workers, " + std::to_string(p_title.deliveries) + " deliveries" + leftOutNote(leftOut);
	// Bounds from (0, 0) to (320, 160) give a height of 188 and the viewBox "0.0 -28.0 320.0
	// 188.0".
	std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
					  number(height) + "\" viewBox=\"" + number(bounds.left) + " " + number(bounds.top - TITLE_HEIGHT) +
					  " " + number(width) + " " + number(height) + "\">\n";
	svg += "<title>" + title + "</title>\n";
	svg += "<rect x=\"" + number(bounds.left) + "\" y=\"" + number(bounds.top - TITLE_HEIGHT) + "\" width=\"" +
		   number(width) + "\" height=\"" + number(TITLE_HEIGHT) + "\" fill=\"#202020\"/>\n";
	svg += "<text x=\"" + number(bounds.left + 8) + "\" y=\"" + number(bounds.top - 9) +
		   "\" font-family=\"sans-serif\" font-size=\"14\" fill=\"#ffffff\">" + title + "</text>\n";
	svg += tiles;
	svg += workers;
	svg += "</svg>\n";
	return svg;
}

} // namespace quillmoor::demo
