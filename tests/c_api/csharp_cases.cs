// One row of cases.txt through the C# binding (bindings/dotnet), under Mono:
//
//   mono csharp_cases.exe CASES SOURCE_DIR ROW
//
// run_c_case.cmake gives the row its board and a fresh identity store, and
// compares what the library prints on standard output; this program runs the
// row's calls through the wrapper and compares status and result, telling
// each difference on standard error. Exit 0 when the row holds, 1 when it
// does not, 2 on bad use.
using System;
using System.IO;
using System.Linq;
using Modelinfo;

internal static class CSharpCases
{
    private static int failures;

    private static void Fail(string row, string what, string got, string expected)
    {
        Console.Error.WriteLine("{0}: {1}: got [{2}], expected [{3}]", row, what, got, expected);
        ++failures;
    }

    private static readonly string[] StatusNames =
    {
        "OK", "ARGUMENT", "OPEN", "PARSE", "TYPE", "RANGE", "MISSING", "COM", "NO_MEMORY", "REGISTRY", "MORE_DATA",
        "INTERNAL",
    };

    private static string[] ReadRow(string cases, string name)
    {
        foreach (string line in File.ReadAllLines(cases))
        {
            if (line.Length == 0 || line[0] == '#') continue;
            string[] fields = line.Split('|').Select(field => field.Trim()).ToArray();
            if (fields.Length == 7 && fields[0] == name) return fields;
        }
        return null;
    }

    private static IdentityValue Identity(string name)
    {
        return (IdentityValue)Enum.Parse(typeof(IdentityValue), name);
    }

    // What a failure says, as the table writes it.
    private static string FailureResult(ModelinfoException failure)
    {
        if (failure.ComResult != 0) return string.Format("hresult 0x{0:x8}", (uint)failure.ComResult);
        if (failure.JsonId != 0 && failure.Byte != 0) return string.Format("json {0} byte {1}", failure.JsonId, failure.Byte);
        if (failure.JsonId != 0) return "json " + failure.JsonId;
        return "-";
    }

    // Runs the operation: its result on success.
    private static string Run(string source, string operation)
    {
        string[] words = operation.Split(new[] { ' ' }, StringSplitOptions.RemoveEmptyEntries);
        switch (words[0])
        {
            case "identify":
                Identity identity = ModelInfo.Identify();
                return identity.Name + "/" + identity.Serial;
            case "get_int":
                return ModelInfo.GetInt(words[1], Path.Combine(source, words[2])).ToString();
            case "read_json":
                return ModelInfo.ReadJson(Path.Combine(source, words[1]));
            case "wmi":
            case "wmi_array":
                string[] values = ModelInfo.WmiValues(words[1], words[2], words[3], words[0] == "wmi_array");
                return values.Length == 0 ? "-" : string.Join(";", values);
            case "read_identity":
                return ModelInfo.ReadIdentity(Identity(words[1]), 32);
            case "registry":
            case "registry_read":
                if (words[0] == "registry")
                    ModelInfo.RegistryWrite(words[1], words[2], BitConverter.GetBytes(uint.Parse(words[3])), ModelInfo.RegDword);
                uint type;
                byte[] data = ModelInfo.RegistryRead(words[1], words[2], out type);
                if (type != ModelInfo.RegDword || data.Length != 4) Fail("registry", "type and size", "other", "REG_DWORD of 4 bytes");
                return data.Length == 4 ? BitConverter.ToUInt32(data, 0).ToString() : "-";
            default:
                throw new ArgumentException("unknown operation " + operation);
        }
    }

    private static int Main(string[] arguments)
    {
        if (arguments.Length != 3)
        {
            Console.Error.WriteLine("usage: csharp_cases CASES SOURCE_DIR ROW");
            return 2;
        }
        string name = arguments[2];
        string[] row = ReadRow(arguments[0], name);
        if (row == null)
        {
            Console.Error.WriteLine("{0}: no such row in {1}", name, arguments[0]);
            return 2;
        }
        if (ModelInfo.LibraryVersion() == "") Fail(name, "version", "", "MAJOR.MINOR.PATCH");

        string stored = row[2];
        if (stored != "-")
        {
            string[] parts = stored.Split('/');
            ModelInfo.WriteIdentity(IdentityValue.SystemConfiguration, parts[0]);
            ModelInfo.WriteIdentity(IdentityValue.SerialNumber, parts[1]);
        }

        string status = "OK";
        string result;
        try
        {
            result = Run(arguments[1], row[3]);
        }
        catch (ModelinfoException failure)
        {
            status = StatusNames[(int)failure.Status];
            result = FailureResult(failure);
            if (failure.Text.Length == 0) Fail(name, "error text", "", "the failure's text");
            if (failure.ComResult != 0 && failure.HResult != failure.ComResult)
                Fail(name, "HResult", failure.HResult.ToString("x8"), failure.ComResult.ToString("x8"));
        }
        if (status != row[4]) Fail(name, "status", status, row[4]);
        if (result != row[5]) Fail(name, "result", result, row[5]);
        if (failures == 0) Console.Error.WriteLine("{0}: {1} {2}", name, status, result);
        return failures == 0 ? 0 : 1;
    }
}
