// Prints the C# binding's values that the C headers define too, one
// "Group.Name value" a line, for check_csharp_constants.cmake: the statuses,
// the identity value ids and the sizes, as the compiled assembly holds them.
using System;
using System.Reflection;
using Modelinfo;

internal static class CsharpConstants
{
    private static void Main()
    {
        foreach (Status status in Enum.GetValues(typeof(Status)))
            Console.WriteLine("Status." + status + " " + (int)status);
        foreach (IdentityValue value in Enum.GetValues(typeof(IdentityValue)))
            Console.WriteLine("IdentityValue." + value + " " + (int)value);
        Print(typeof(ModelInfo), "NameSize");
        Print(typeof(ModelInfo), "SerialSize");
        Print(typeof(ModelInfo).Assembly.GetType("Modelinfo.NativeError", true), "TextSize");
    }

    private static void Print(Type type, string name)
    {
        FieldInfo field = type.GetField(name, BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static);
        if (field == null) throw new MissingFieldException(type.Name, name);
        Console.WriteLine("Size." + name + " " + field.GetValue(null));
    }
}
