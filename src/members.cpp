/*
 * Turns property and method declarations into engine registrations, and checks and converts the
 * values that cross between the two sides. At binding time describeProperty builds the engine's
 * description of a field, registerMethod uses it for the getter and setter, and registerProperty
 * then ties the two together by name. At run time a Variant setter call goes straight to
 * acceptsValue, while a typed one passes through readTyped first, so both meet the same checks;
 * typed getters leave through writeTyped.
 */
#include "members.hpp"

#include "node_ref.hpp"

#include <godot_cpp/classes/object.hpp>

using namespace godot;

namespace quillmoor {

// The engine reads class_name as the class of the value: typed GDScript gives `s.playground`
// that type, and the editor's help shows it. Numbers carry none, as the engine's own do.
PropertyInfo describeProperty(const PropertyDeclaration &p_declaration) {
	const bool isObject = p_declaration.type == Variant::OBJECT;
	const bool nodeHint = isObject && p_declaration.nodeHint;
	// Number declarations leave objectClass null, so it may be called only once the type is known
	// to be OBJECT.
	const StringName valueClass = isObject ? p_declaration.objectClass() : StringName();
	// A counted object such as a resource gets no hint and an empty hint string, but still carries
	// its class name.
	return PropertyInfo(p_declaration.type, p_declaration.name, nodeHint ? PROPERTY_HINT_NODE_TYPE : PROPERTY_HINT_NONE,
			nodeHint ? String(valueClass) : String(), PROPERTY_USAGE_DEFAULT, valueClass);
}

String engineNodeText(const Node &p_node) {
	const String name = p_node.get_name();
	// Ids print signed, as the engine's own objects' do.
	const String object = "<" + p_node.get_class() + "#" + String::num_int64(int64_t(p_node.get_instance_id())) + ">";
	// A Worker named Hand with id 42 gives "Hand:<Worker#42>".
	return name.is_empty() ? object : name + String(":") + object;
}

static void refuse(const PropertyDeclaration &p_declaration, const String &p_reason) {
	UtilityFunctions::printerr(String("Unable to set `") + p_declaration.name + "`, " + p_reason);
}

// A freed object is refused as any other wrong value is.
static bool isObjectOf(const Variant &p_value, const StringName &p_class) {
	const Object *object = liveObject(p_value);
	// The null test has to come first. is_class also accepts derived classes, so a subclass
	// instance passes.
	return object != nullptr && object->is_class(String(p_class));
}

bool acceptsValue(const PropertyDeclaration &p_declaration, const Variant *p_value) {
	// setterCall passes null when the call brought no arguments. Treating that as NIL would clear
	// an object property.
	if (p_value == nullptr) {
		refuse(p_declaration, "no arguments");
		return false;
	}
	switch (p_declaration.type) {
		case Variant::OBJECT:
			// NIL skips the class check because it is how an object property is cleared.
			if (p_value->get_type() == Variant::NIL || isObjectOf(*p_value, p_declaration.objectClass())) {
				return true;
			}
			refuse(p_declaration, String("argument is not ") + String(p_declaration.objectClass()));
			return false;
		case Variant::FLOAT:
		case Variant::INT:
			if (p_value->get_type() == Variant::NIL) {
				refuse(p_declaration, "argument is nil");
				return false;
			}
			// Numbers are not converted: an INT 3 given to a FLOAT property is refused. Typed
			// calls always match here, since readTyped builds the Variant from the declared type.
			if (p_value->get_type() != p_declaration.type) {
				refuse(p_declaration,
						p_declaration.type == Variant::FLOAT ? "argument is not Double" : "argument is not Int");
				return false;
			}
			return true;
		default:
			return false;
	}
}

// p_data points at a bare value, not a Variant, and the casts are unchecked, so p_type must be the
// type the method was registered with.
Variant readTyped(Variant::Type p_type, GDExtensionConstTypePtr p_data) {
	switch (p_type) {
		case Variant::FLOAT:
			return *static_cast<const double *>(p_data);
		case Variant::INT:
			return *static_cast<const int64_t *>(p_data);
		case Variant::OBJECT: {
			// A typed call passes a null object for "none", which clears like NIL.
			Object *object = internal::get_object_instance_binding(*static_cast<const GDExtensionObjectPtr *>(p_data));
			return object ? Variant(object) : Variant();
		}
		default:
			return Variant();
	}
}

void writeTyped(Variant::Type p_type, const Variant &p_value, GDExtensionTypePtr r_data) {
	switch (p_type) {
		case Variant::FLOAT:
			*static_cast<double *>(r_data) = p_value;
			break;
		case Variant::INT:
			*static_cast<int64_t *>(r_data) = p_value;
			break;
		case Variant::OBJECT: {
			// NIL converts to a null pointer. Otherwise the engine expects its own object, held in
			// _owner, not the C++ wrapper.
			const Object *object = p_value;
			*static_cast<GDExtensionObjectPtr *>(r_data) = object ? object->_owner : nullptr;
			break;
		}
		default:
			break;
	}
}

// The result only borrows pointers into p_info, so p_info must outlive every use of it.
static GDExtensionPropertyInfo nativeInfo(const PropertyInfo &p_info) {
	return GDExtensionPropertyInfo { GDExtensionVariantType(p_info.type), p_info.name._native_ptr(),
		p_info.class_name._native_ptr(), p_info.hint, p_info.hint_string._native_ptr(), p_info.usage };
}

// States the 64-bit widths that readTyped and writeTyped assume; the two must change together.
static GDExtensionClassMethodArgumentMetadata metadataOf(const PropertyInfo &p_info) {
	switch (p_info.type) {
		case Variant::FLOAT:
			return GDEXTENSION_METHOD_ARGUMENT_METADATA_REAL_IS_DOUBLE;
		case Variant::INT:
			return GDEXTENSION_METHOD_ARGUMENT_METADATA_INT_IS_INT64;
		default:
			return GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
	}
}

void registerMethod(const StringName &p_class, const char *p_name, void *p_userdata, GDExtensionClassMethodCall p_call,
		GDExtensionClassMethodPtrCall p_ptrcall, const PropertyInfo *p_return, const PropertyInfo *p_argument) {
	// This name and the locals below stay in function scope because info points at them until the
	// registration call.
	const StringName name(p_name);
	GDExtensionPropertyInfo returnInfo = p_return ? nativeInfo(*p_return) : GDExtensionPropertyInfo {};
	GDExtensionPropertyInfo argumentInfo = p_argument ? nativeInfo(*p_argument) : GDExtensionPropertyInfo {};
	GDExtensionClassMethodArgumentMetadata argumentMetadata =
			p_argument ? metadataOf(*p_argument) : GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;

	GDExtensionClassMethodInfo info {};
	info.name = name._native_ptr();
	info.method_userdata = p_userdata;
	info.call_func = p_call;
	info.ptrcall_func = p_ptrcall;
	info.method_flags = GDEXTENSION_METHOD_FLAGS_DEFAULT;
	info.has_return_value = p_return != nullptr;
	info.return_value_info = p_return ? &returnInfo : nullptr;
	info.return_value_metadata = p_return ? metadataOf(*p_return) : GDEXTENSION_METHOD_ARGUMENT_METADATA_NONE;
	info.argument_count = p_argument ? 1 : 0;
	info.arguments_info = p_argument ? &argumentInfo : nullptr;
	// With at most one argument, the address of a single local serves as the whole array.
	info.arguments_metadata = p_argument ? &argumentMetadata : nullptr;
	info.default_argument_count = 0;
	info.default_arguments = nullptr;
	internal::gdextension_interface_classdb_register_extension_class_method(
			internal::library, p_class._native_ptr(), &info);
}

void registerProperty(const StringName &p_class, const PropertyInfo &p_info) {
	const GDExtensionPropertyInfo info = nativeInfo(p_info);
	// Must match the names bindProperty registers beforehand: "speed" gives "_mproxy_set_speed"
	// and "_mproxy_get_speed".
	const StringName setter(String("_mproxy_set_") + String(p_info.name));
	const StringName getter(String("_mproxy_get_") + String(p_info.name));
	internal::gdextension_interface_classdb_register_extension_class_property(
			internal::library, p_class._native_ptr(), &info, setter._native_ptr(), getter._native_ptr());
}

} // namespace quillmoor
