// ---- Tests ----------------------------------------------------------------------------------

function __errorMessage(e) {
    try {
        if (e !== null && e !== undefined && e.message)
            return String(e.message);
        return String(e);
    } catch (inner) {
        return "Unknown error";
    }
}

// Runs the check at once and records one result; a check that returns a promise is recorded
// when the promise settles.
function test(name, fn) {
    var label = String(name);
    var outcome;
    try {
        outcome = fn();
    } catch (e) {
        __S.tests.push({ name: label, passed: false, message: __errorMessage(e) });
        return;
    }
    if (outcome !== null && outcome !== undefined && typeof outcome.then === "function") {
        outcome.then(function () {
            __S.tests.push({ name: label, passed: true });
        }, function (e) {
            __S.tests.push({ name: label, passed: false, message: __errorMessage(e) });
        });
        return;
    }
    __S.tests.push({ name: label, passed: true });
}

// ---- Postman and Insomnia names -------------------------------------------------------------

var pm = {
    test: test,
    expect: expect,
    environment: {
        get: env.get,
        set: env.set,
        has: env.has,
        unset: env.unset,
        name: __S.envName
    },
    variables: {
        get: function (name) { return vars.has(name) ? vars.get(name) : env.get(name); },
        set: vars.set,
        unset: vars.unset,
        has: function (name) { return vars.has(name) || env.has(name); },
        replaceIn: __interpolate
    },
    collectionVariables: vars,
    globals: vars,
    info: { requestName: __S.request.name },
    request: {
        headers: {
            get: function (name) { return req.getHeader(name); },
            has: function (name) { return req.getHeader(name) !== undefined; },
            add: function (header) { req.setHeader(header.key, header.value); },
            upsert: function (header) { req.setHeader(header.key, header.value); },
            remove: function (name) { req.deleteHeader(name); }
        }
    }
};
Object.defineProperty(pm.request, "url", {
    get: function () {
        var url = req.getUrl();
        return { toString: function () { return url; } };
    },
    enumerable: true
});
Object.defineProperty(pm.request, "method", { get: req.getMethod, enumerable: true });

function __responseFailure(message) {
    throw new AssertionError(message);
}

if (res) {
    pm.response = {
        code: res.status,
        status: res.statusText,
        responseTime: res.responseTime,
        json: function () { return JSON.parse(__S.response.body); },
        text: function () { return __S.response.body; },
        headers: {
            get: function (name) { return res.getHeader(name); },
            has: function (name) { return res.getHeader(name) !== undefined; }
        },
        to: {
            have: {
                status: function (n) {
                    var differs = typeof n === "number" ? res.getStatus() !== n : res.getStatusText() !== n;
                    if (differs)
                        __responseFailure("expected response to have status " + n + " but got " + res.getStatus());
                },
                header: function (name) {
                    if (res.getHeader(name) === undefined)
                        __responseFailure("expected response to have header " + name);
                }
            },
            be: {}
        }
    };
    Object.defineProperty(pm.response.to.be, "ok", {
        get: function () {
            if (res.getStatus() < 200 || res.getStatus() > 299)
                __responseFailure("expected response to be OK but got " + res.getStatus());
            return true;
        },
        enumerable: true
    });
    Object.defineProperty(pm.response.to.be, "json", {
        get: function () {
            var type = res.getHeader("content-type");
            if (type === undefined || !/json/i.test(String(type)))
                __responseFailure("expected response to be JSON");
            return true;
        },
        enumerable: true
    });
}

var insomnia = pm;
insomnia.baseEnvironment = vars;
