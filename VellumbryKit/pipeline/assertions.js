// ---- Code-free assertions -------------------------------------------------------------------

// The expected value as written: booleans, null, undefined, plain decimal numbers, quoted
// texts (without unescaping) and JSON arrays and objects; anything else stays text.
function __value(text) {
    var trimmed = String(text).trim();
    if (trimmed === "")
        return "";
    if (trimmed === "true")
        return true;
    if (trimmed === "false")
        return false;
    if (trimmed === "null")
        return null;
    if (trimmed === "undefined")
        return undefined;
    if (/^-?[0-9]+(\.[0-9]+)?$/.test(trimmed))
        return Number(trimmed);
    var first = trimmed.charAt(0), last = trimmed.charAt(trimmed.length - 1);
    if ((first === "\"" && last === "\"") || (first === "'" && last === "'"))
        return trimmed.length < 2 ? "" : trimmed.slice(1, -1);
    if (first === "[" || first === "{") {
        try {
            return JSON.parse(trimmed);
        } catch (e) {
        }
    }
    return trimmed;
}

// A comma-separated list of values; commas cannot be quoted.
function __list(text) {
    return String(text).split(",").map(__value);
}

function __isObject(value) {
    return value !== null && typeof value === "object";
}

// Both bounds must be written; a missing one would make the check fail whatever the value.
function __bounds(text) {
    var pieces = String(text).split(",");
    if (pieces.length !== 2 || pieces[0].trim() === "" || pieces[1].trim() === "")
        throw new AssertionError("between needs a lower and an upper bound separated by a comma, such as 1, 10");
    return pieces.map(__value);
}

function __checkAssertion(assertion) {
    var evaluate = new Function("res", "req", "env", "vars", "return (" + assertion.expression + ");");
    var actual = evaluate(res, req, env, vars);
    var want = __value(assertion.value);
    var e = expect(actual);
    switch (assertion.op) {
    case "eq": return __isObject(want) ? e.to.eql(want) : e.to.equal(want);
    // A parsed object or array is never identical to anything, so it is compared by value.
    case "neq": return __isObject(want) ? e.not.to.eql(want) : e.not.to.equal(want);
    case "gt": return e.to.be.above(want);
    case "gte": return e.to.be.at.least(want);
    case "lt": return e.to.be.below(want);
    case "lte": return e.to.be.at.most(want);
    case "in": return e.to.be.oneOf(__list(assertion.value));
    case "notIn": return e.not.to.be.oneOf(__list(assertion.value));
    case "contains": return e.to.include(want);
    case "notContains": return e.not.to.include(want);
    case "length": return e.to.have.lengthOf(want);
    case "matches": return e.to.match(new RegExp(String(assertion.value).trim()));
    case "notMatches": return e.not.to.match(new RegExp(String(assertion.value).trim()));
    case "startsWith": return e.to.startWith(String(want));
    case "endsWith": return e.to.endWith(String(want));
    case "between":
        var bounds = __bounds(assertion.value);
        return e.to.be.within(bounds[0], bounds[1]);
    case "isEmpty": return e.to.be.empty;
    case "isNotEmpty": return e.not.to.be.empty;
    case "isNull": return e.to.be.null;
    case "isUndefined": return e.to.be.undefined;
    case "isDefined": return e.not.to.be.undefined;
    case "isTruthy": return e.to.be.ok;
    case "isFalsy": return e.not.to.be.ok;
    case "isJson": return e.to.be.an("object");
    case "isNumber": return e.to.be.a("number");
    case "isString": return e.to.be.a("string");
    case "isBoolean": return e.to.be.a("boolean");
    case "isArray": return e.to.be.an("array");
    default: throw new AssertionError("unknown operator " + assertion.op);
    }
}

// Each assertion becomes one test, synchronously and in order.
function __runAssertions(list) {
    list.forEach(function (assertion) {
        var name = (assertion.expression + " " + assertion.op + " " + assertion.value).trim();
        test(name, function () { __checkAssertion(assertion); });
    });
}
