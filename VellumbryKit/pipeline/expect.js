// ---- Expect and assert ----------------------------------------------------------------------

// Made without Error(): it carries no stack or line, so texts made from it never get a line.
function AssertionError(message) {
    this.name = "AssertionError";
    this.message = message;
}
AssertionError.prototype = Object.create(Error.prototype);
AssertionError.prototype.constructor = AssertionError;

function __classOf(value) {
    return Object.prototype.toString.call(value);
}

// Deep equality by value. Dates compare by their time and regular expressions by pattern and
// flags, rather than as objects without keys, which would make any two of them equal.
function __deepEqual(a, b) {
    if (a === b)
        return true;
    if (a !== a && b !== b)
        return true;
    if (typeof a !== typeof b || a === null || b === null)
        return false;
    if (typeof a !== "object")
        return false;
    if (Array.isArray(a) !== Array.isArray(b))
        return false;
    var aClass = __classOf(a), bClass = __classOf(b);
    if (aClass === "[object Date]" || bClass === "[object Date]") {
        if (aClass !== bClass)
            return false;
        var aTime = a.getTime(), bTime = b.getTime();
        return aTime === bTime || (aTime !== aTime && bTime !== bTime);
    }
    if (aClass === "[object RegExp]" || bClass === "[object RegExp]")
        return aClass === bClass && a.source === b.source && a.flags === b.flags;
    var aKeys = Object.keys(a), bKeys = Object.keys(b);
    if (aKeys.length !== bKeys.length)
        return false;
    for (var i = 0; i < aKeys.length; i++) {
        if (!__hasOwn(b, aKeys[i]) || !__deepEqual(a[aKeys[i]], b[aKeys[i]]))
            return false;
    }
    return true;
}

function __typeOf(value) {
    if (value === null)
        return "null";
    if (Array.isArray(value))
        return "array";
    if (value instanceof RegExp)
        return "regexp";
    return typeof value;
}

function __size(value) {
    if (typeof value === "string" || Array.isArray(value))
        return value.length;
    if (value !== null && typeof value === "object")
        return Object.keys(value).length;
    return undefined;
}

// The header of a response-like value: its getHeader when it has one, else its header object.
function __headerOf(value, name) {
    if (value !== null && value !== undefined && typeof value.getHeader === "function")
        return value.getHeader(name);
    var headers = value === null || value === undefined ? undefined : value.headers;
    return headers === null || headers === undefined ? undefined : headers[String(name).toLowerCase()];
}

function Expectation(value) {
    this._v = value;
    this._not = false;
    this._deep = false;
}

function expect(value) {
    return new Expectation(value);
}

expect.fail = function (message) {
    throw new AssertionError(message ? String(message) : "expect.fail()");
};

// Fails (throws) when the outcome disagrees with the negation; else returns the expectation.
Expectation.prototype._check = function (passed, phrase) {
    if (this._not ? passed : !passed)
        throw new AssertionError("expected " + __show(this._v) + (this._not ? " not " : " ") + phrase);
    return this;
};

(function () {
    var proto = Expectation.prototype;
    function getter(name, get) {
        Object.defineProperty(proto, name, { get: get, configurable: true });
    }
    function method(names, fn) {
        for (var i = 0; i < names.length; i++)
            proto[names[i]] = fn;
    }

    var words = ["to", "be", "been", "is", "that", "which", "and", "has", "have", "with", "at", "of", "same",
        "does", "still", "also"];
    for (var i = 0; i < words.length; i++)
        getter(words[i], function () { return this; });
    getter("not", function () { this._not = !this._not; return this; });
    getter("deep", function () { this._deep = true; return this; });

    method(["equal", "equals", "eq"], function (x) {
        return this._check(this._deep ? __deepEqual(this._v, x) : this._v === x, "to equal " + __show(x));
    });
    method(["eql", "eqls"], function (x) {
        return this._check(__deepEqual(this._v, x), "to deeply equal " + __show(x));
    });
    method(["a", "an"], function (type) {
        var name = String(type).toLowerCase();
        var article = /^[aeiou]/.test(name) ? "an " : "a ";
        return this._check(__typeOf(this._v) === name, "to be " + article + name);
    });
    method(["include", "includes", "contain", "contains"], function (x) {
        var v = this._v, passed = false;
        if (typeof v === "string") {
            passed = v.indexOf(x) !== -1;
        } else if (Array.isArray(v)) {
            for (var i = 0; i < v.length && !passed; i++)
                passed = v[i] === x || __deepEqual(v[i], x);
        } else if (v !== null && typeof v === "object" && x !== null && typeof x === "object") {
            var keys = Object.keys(x);
            passed = true;
            for (var k = 0; k < keys.length && passed; k++)
                passed = __hasOwn(v, keys[k]) && __deepEqual(v[keys[k]], x[keys[k]]);
        }
        return this._check(passed, "to include " + __show(x));
    });
    method(["property"], function (name, value) {
        var v = this._v;
        var present = v !== null && v !== undefined
            && ((typeof v === "object" || typeof v === "function") ? name in v : v[name] !== undefined);
        var withValue = arguments.length > 1;
        var passed = present && (!withValue || (this._deep ? __deepEqual(v[name], value) : v[name] === value));
        this._check(passed, "to have property " + __show(name) + (withValue ? " of " + __show(value) : ""));
        return this._not ? this : new Expectation(v[name]);
    });
    method(["lengthOf", "length"], function (n) {
        var size = __size(this._v);
        return this._check(size === n, "to have a length of " + n + " (it has " + size + ")");
    });
    method(["above", "gt", "greaterThan"], function (n) { return this._check(this._v > n, "to be above " + n); });
    method(["least", "gte"], function (n) { return this._check(this._v >= n, "to be at least " + n); });
    method(["below", "lt", "lessThan"], function (n) { return this._check(this._v < n, "to be below " + n); });
    method(["most", "lte"], function (n) { return this._check(this._v <= n, "to be at most " + n); });
    method(["within"], function (a, b) {
        return this._check(a <= this._v && this._v <= b, "to be within " + a + ".." + b);
    });
    method(["closeTo", "approximately"], function (x, d) {
        return this._check(Math.abs(this._v - x) <= d, "to be close to " + x + " \u00b1 " + d);
    });
    method(["match", "matches"], function (pattern) {
        var re = pattern instanceof RegExp ? pattern : new RegExp(pattern);
        return this._check(re.test(this._v), "to match " + String(pattern));
    });
    method(["oneOf"], function (list) {
        var passed = false;
        for (var i = 0; i < list.length && !passed; i++)
            passed = __deepEqual(list[i], this._v);
        return this._check(passed, "to be one of " + __show(list));
    });
    method(["keys", "key"], function () {
        var names = arguments.length === 1 && Array.isArray(arguments[0])
            ? arguments[0] : Array.prototype.slice.call(arguments);
        var object = this._v ? this._v : {};
        var passed = true;
        for (var i = 0; i < names.length && passed; i++)
            passed = __hasOwn(object, names[i]);
        return this._check(passed, "to have keys " + __show(names));
    });
    method(["satisfy", "satisfies"], function (fn) {
        return this._check(!!fn(this._v), "to satisfy the given function");
    });
    method(["instanceOf", "instanceof"], function (type) {
        var phrase = "to be an instance of " + type.name;
        return this._check(this._v instanceof type, phrase);
    });
    method(["status"], function (n) {
        var status = this._v.status;
        return this._check(status === n, "to have status " + n + " (it is " + status + ")");
    });
    method(["header"], function (name, value) {
        var actual = __headerOf(this._v, name);
        var passed = arguments.length > 1 ? actual === value : actual !== undefined;
        return this._check(passed, "to have header " + __show(name));
    });
    method(["startWith", "startsWith"], function (s) {
        return this._check(String(this._v).indexOf(s) === 0, "to start with " + __show(s));
    });
    method(["endWith", "endsWith"], function (s) {
        var text = String(this._v), end = String(s);
        return this._check(text.length >= end.length && text.slice(text.length - end.length) === end,
            "to end with " + __show(s));
    });

    getter("ok", function () { return this._check(!!this._v, "to be truthy"); });
    getter("true", function () { return this._check(this._v === true, "to be true"); });
    getter("false", function () { return this._check(this._v === false, "to be false"); });
    getter("null", function () { return this._check(this._v === null, "to be null"); });
    getter("undefined", function () { return this._check(this._v === undefined, "to be undefined"); });
    getter("NaN", function () { return this._check(this._v !== this._v, "to be NaN"); });
    getter("exist", function () { return this._check(this._v !== null && this._v !== undefined, "to exist"); });
    getter("empty", function () { return this._check(__size(this._v) === 0, "to be empty"); });
    getter("json", function () {
        var type = __headerOf(this._v, "content-type");
        return this._check(type !== undefined && type !== null && /json/i.test(String(type)), "to be JSON");
    });
})();

function assert(condition, message) {
    if (!condition)
        throw new AssertionError(message ? String(message) : "assertion failed");
}
assert.ok = assert;
assert.equal = function (a, b, message) {
    if (a != b)
        throw new AssertionError(message ? String(message) : "expected " + __show(a) + " to equal " + __show(b));
};
assert.strictEqual = function (a, b, message) {
    if (a !== b)
        throw new AssertionError(message ? String(message) : "expected " + __show(a) + " to equal " + __show(b));
};
assert.deepEqual = function (a, b, message) {
    if (!__deepEqual(a, b))
        throw new AssertionError(message ? String(message) : "expected " + __show(a) + " to deeply equal " + __show(b));
};
assert.notEqual = function (a, b, message) {
    if (a == b)
        throw new AssertionError(message ? String(message) : "expected " + __show(a) + " not to equal " + __show(b));
};
