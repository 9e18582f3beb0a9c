var __S = JSON.parse(__input);
// The response body comes as a string of its own, not inside the JSON text: the engine then
// takes it in once.
if (__S.response && typeof __responseBody === "string")
    __S.response.body = __responseBody;

// ---- Conversions ----------------------------------------------------------------------------

// The string a value is stored as in the environment, the runtime values and header values:
// only strings may go back into the state.
function __str(value) {
    if (value === undefined || value === null)
        return "";
    if (typeof value === "object") {
        var json = JSON.stringify(value);
        return json === undefined ? String(value) : json;
    }
    return String(value);
}

// A value as messages show it.
function __show(value) {
    if (typeof value === "string")
        return JSON.stringify(value);
    if (value === undefined)
        return "undefined";
    if (typeof value === "function")
        return "[function]";
    try {
        var json = JSON.stringify(value);
        if (json !== undefined)
            return json;
    } catch (e) {
    }
    return String(value);
}

function __hasOwn(object, name) {
    return Object.prototype.hasOwnProperty.call(object, name);
}

// Stores a value under a name as an own property, also for names such as "__proto__".
function __put(object, name, value) {
    Object.defineProperty(object, name, { value: value, writable: true, enumerable: true, configurable: true });
}

// Records an error that ended the user's code; the line is counted in the user's own text,
// whose first line follows the wrapper's.
function __fail(e) {
    var text;
    try {
        text = (e !== null && e !== undefined && e.name && e.message) ? e.name + ": " + e.message : String(e);
    } catch (inner) {
        text = "Unknown error";
    }
    if (e !== null && e !== undefined && e.line !== undefined && e.line !== 0)
        text += " (line " + (e.line - 1) + ")";
    __S.errors.push(text);
}

// ---- Console --------------------------------------------------------------------------------

function __render(value) {
    if (typeof value === "string")
        return value;
    if (value instanceof Error)
        return value.name + ": " + value.message;
    try {
        var json = JSON.stringify(value, null, 2);
        if (json !== undefined)
            return json;
    } catch (e) {
    }
    return String(value);
}

function __log(level, args) {
    var parts = [];
    for (var i = 0; i < args.length; i++)
        parts.push(__render(args[i]));
    __S.logs.push({ level: level, text: parts.join(" ") });
}

var console = {
    log: function () { __log("log", arguments); },
    info: function () { __log("info", arguments); },
    warn: function () { __log("warn", arguments); },
    error: function () { __log("error", arguments); },
    debug: function () { __log("debug", arguments); }
};

// ---- Headers --------------------------------------------------------------------------------

function __findHeader(list, name) {
    var wanted = String(name).toLowerCase();
    for (var i = 0; i < list.length; i++) {
        if (String(list[i][0]).toLowerCase() === wanted)
            return i;
    }
    return -1;
}

function __headersObject(list) {
    var object = {};
    for (var i = 0; i < list.length; i++)
        __put(object, String(list[i][0]).toLowerCase(), list[i][1]);
    return object;
}

// ---- Request --------------------------------------------------------------------------------

var req = {
    getUrl: function () { return __S.request.url; },
    setUrl: function (url) { __S.request.url = String(url); },
    getMethod: function () { return __S.request.method; },
    setMethod: function (method) { __S.request.method = String(method).toUpperCase(); },
    getName: function () { return __S.request.name; },
    getHeader: function (name) {
        var index = __findHeader(__S.request.headers, name);
        return index < 0 ? undefined : __S.request.headers[index][1];
    },
    getHeaders: function () { return __headersObject(__S.request.headers); },
    setHeader: function (name, value) {
        var headers = __S.request.headers;
        var index = __findHeader(headers, name);
        if (index < 0)
            headers.push([String(name), __str(value)]);
        else
            headers[index][1] = __str(value);
    },
    setHeaders: function (object) {
        var names = Object.keys(object);
        for (var i = 0; i < names.length; i++)
            req.setHeader(names[i], object[names[i]]);
    },
    deleteHeader: function (name) {
        var index = __findHeader(__S.request.headers, name);
        if (index >= 0)
            __S.request.headers.splice(index, 1);
    },
    getBody: function () {
        var kind = __S.request.bodyKind;
        if (kind !== "json" && kind !== "form" && kind !== "graphql")
            return __S.request.body;
        try {
            return JSON.parse(__S.request.body);
        } catch (e) {
            return __S.request.body;
        }
    },
    setBody: function (body) {
        __S.request.body = typeof body === "string" ? body : JSON.stringify(body, null, 2);
    }
};
Object.defineProperty(req, "url", { get: req.getUrl, set: req.setUrl, enumerable: true });
Object.defineProperty(req, "method", { get: req.getMethod, set: req.setMethod, enumerable: true });
Object.defineProperty(req, "headers", { get: req.getHeaders, enumerable: true });
Object.defineProperty(req, "body", { get: req.getBody, set: req.setBody, enumerable: true });
var request = req;

// ---- Response -------------------------------------------------------------------------------

// Built once; its plain properties are copies, so assigning to them changes nothing else. The
// body is read as JSON only when a script first asks for it: a script that looks at the status
// of a large response does not pay for parsing it.
function __makeResponse(state) {
    var parsed = false, body;
    function readBody()
    {
        if (!parsed) {
            parsed = true;
            try {
                body = JSON.parse(state.body);
            } catch (e) {
                body = state.body;
            }
        }
        return body;
    }
    var status = state.status, statusText = state.statusText, time = state.time, size = state.size;
    var assigned = false, assignedBody;
    return {
        status : status,
        statusText : statusText,
        headers : __headersObject(state.headers),
        get body() { return assigned ? assignedBody : readBody(); },
        set body(value) {
            assigned = true;
            assignedBody = value;
        },
        responseTime : time,
        size : size,
        getStatus : function() { return status; },
        getStatusText : function() { return statusText; },
        getHeaders : function() { return __headersObject(state.headers); },
        getHeader : function(name) {
            var index = __findHeader(state.headers, name);
            return index < 0 ? undefined : state.headers[index][1];
        },
        getBody : readBody,
        getResponseTime : function() { return time; },
        getSize : function() { return size; }
    };
}

var res = __S.response ? __makeResponse(__S.response) : undefined;
var response = res;

// ---- Value stores ---------------------------------------------------------------------------

function __store(values) {
    return {
        get: function (name) { return __hasOwn(values(), name) ? values()[name] : undefined; },
        set: function (name, value) { __put(values(), String(name), __str(value)); },
        has: function (name) { return __hasOwn(values(), name); },
        unset: function (name) { delete values()[name]; },
        toObject: function () {
            var copy = {}, object = values(), names = Object.keys(object);
            for (var i = 0; i < names.length; i++)
                __put(copy, names[i], object[names[i]]);
            return copy;
        }
    };
}

var env = __store(function () { return __S.env; });
env.name = __S.envName;
var vars = __store(function () { return __S.vars; });

// {{name}} with optional blanks inside the braces; runtime values before environment values.
// Values put in are not interpolated again.
function __interpolate(text) {
    return String(text).replace(/\{\{\s*([^{}]+?)\s*\}\}/g, function (reference, name) {
        if (vars.has(name))
            return vars.get(name);
        if (env.has(name))
            return env.get(name);
        return reference;
    });
}

// ---- Bruno names ----------------------------------------------------------------------------

var bru = {
    getEnvVar: env.get,
    setEnvVar: env.set,
    hasEnvVar: env.has,
    deleteEnvVar: env.unset,
    getEnvName: function () { return __S.envName; },
    getVar: vars.get,
    setVar: vars.set,
    hasVar: vars.has,
    deleteVar: vars.unset,
    interpolate: __interpolate,
    // Scripts have no timers; waiting would change nothing they can see.
    sleep: function () { return Promise.resolve(); }
};
