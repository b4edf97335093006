## The shortest decimal text that reads back as exactly the same double, in the label's
## notation: plain with at least one decimal from 1e-4 up, exponent notation below.
##
## Worked out with exact integer arithmetic, independently of the engine's own formatting (which
## rounds to 6 or 14 digits) and parsing (which is not correctly rounded for 17 digits): a double
## x = m * 2^k reads back from every decimal strictly between the midpoints to its neighbours,
## (4m - 2) * 2^(k-2) and (4m + 2) * 2^(k-2), the ends included when m is even.
extends RefCounted


## Little-endian decimal digits of value * 5^fives.
static func _scaled(value: int, fives: int) -> PackedByteArray:
	var digits := PackedByteArray()
	while value > 0:
		digits.append(value % 10)
		value /= 10
	for i in fives:
		var carry := 0
		for j in digits.size():
			var product: int = digits[j] * 5 + carry
			digits[j] = product % 10
			carry = product / 10
		while carry > 0:
			digits.append(carry % 10)
			carry /= 10
	return digits


static func _compare(a: PackedByteArray, b: PackedByteArray) -> int:
	var size := maxi(a.size(), b.size())
	for i in range(size - 1, -1, -1):
		var da: int = a[i] if i < a.size() else 0
		var db: int = b[i] if i < b.size() else 0
		if da != db:
			return -1 if da < db else 1
	return 0


## digits + 10^position
static func _add_unit(digits: PackedByteArray, position: int) -> PackedByteArray:
	var result := digits.duplicate()
	while result.size() <= position:
		result.append(0)
	var i := position
	while true:
		if i == result.size():
			result.append(0)
		if result[i] < 9:
			result[i] += 1
			return result
		result[i] = 0
		i += 1
	return result


static func _reads_back(candidate: PackedByteArray, low: PackedByteArray, high: PackedByteArray,
		inclusive: bool) -> bool:
	var above_low := _compare(candidate, low)
	var below_high := _compare(high, candidate)
	if inclusive:
		return above_low >= 0 and below_high >= 0
	return above_low > 0 and below_high > 0


static func text(x: float) -> String:
	if x == 0.0:
		return "0.0"
	if x < 0.0:
		return "-" + text(-x)
	var e := floori(log(x) / log(2.0))
	while pow(2.0, e) > x:
		e -= 1
	while pow(2.0, e + 1) <= x:
		e += 1
	var m := int(x * pow(2.0, 52 - e))  # exact: x = m * 2^(e-52), 2^52 <= m < 2^53
	var scale := 54 - e  # every number below is an integer times 10^-scale
	assert(scale >= 0, "values from 2^54 up are not needed here")
	var exact := _scaled(4 * m, scale)
	var high := _scaled(4 * m + 2, scale)
	var low := _scaled(4 * m - (1 if m == 1 << 52 else 2), scale)
	var inclusive := m % 2 == 0

	var chosen := exact
	for p in range(1, 18):
		var cut := exact.size() - p
		if cut < 0:
			break
		var down := exact.duplicate()
		for i in cut:
			down[i] = 0
		var up := _add_unit(down, cut)
		var down_ok := _reads_back(down, low, high, inclusive)
		var up_ok := _reads_back(up, low, high, inclusive)
		if down_ok or up_ok:
			if down_ok and up_ok:
				# the closer of the two: compare twice the cut-off part with 10^cut
				var rest := exact.slice(0, cut)
				chosen = up if _compare(_times_two(rest), _add_unit(PackedByteArray(), cut)) > 0 else down
			else:
				chosen = down if down_ok else up
			break
	return _format(chosen, scale)


static func _times_two(digits: PackedByteArray) -> PackedByteArray:
	var result := PackedByteArray()
	var carry := 0
	for d in digits:
		var value: int = d * 2 + carry
		result.append(value % 10)
		carry = value / 10
	if carry > 0:
		result.append(carry)
	return result


## digits * 10^-scale in the label's notation.
static func _format(digits: PackedByteArray, scale: int) -> String:
	var size := digits.size()
	while size > 0 and digits[size - 1] == 0:
		size -= 1
	var first := 0
	while digits[first] == 0:
		first += 1
	var significant := ""
	for i in range(size - 1, first - 1, -1):
		significant += str(digits[i])
	var exponent := size - 1 - scale
	if exponent < -4 or exponent >= 16:
		var mantissa := significant.substr(0, 1)
		if significant.length() > 1:
			mantissa += "." + significant.substr(1)
		return "%se%s%02d" % [mantissa, "-" if exponent < 0 else "+", absi(exponent)]
	if exponent < 0:
		return "0." + "0".repeat(-exponent - 1) + significant
	if significant.length() <= exponent + 1:
		return significant + "0".repeat(exponent + 1 - significant.length()) + ".0"
	return significant.substr(0, exponent + 1) + "." + significant.substr(exponent + 1)
